// What three's FBXLoader reads in an FBX file, as "name value" lines: the
// bones of its skeleton, its meshes, and each animation clip with its
// duration in seconds. FBXLoader loads textures through the browser's
// image element, so a file with textures needs `window` and `document`
// stand-ins (the images never load; nothing here looks at them). With a
// second argument the lines also go to that file for a Wine test.
// Usage: node three-fbx.mjs <file.fbx> [<output file>]
import fs from 'node:fs';
import { importPackageFile } from './modules.mjs';

const element = () => ({ addEventListener() {}, removeEventListener() {}, style: {}, setAttribute() {} });
globalThis.window = globalThis;
globalThis.document = { createElementNS: element, createElement: element };

const { FBXLoader } = await importPackageFile('three/examples/jsm/loaders/FBXLoader.js');
const [file, out] = process.argv.slice(2);
const bytes = fs.readFileSync(file);
const scene = new FBXLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length), '');
const bones = new Set();
let meshes = 0;
scene.traverse((object) => {
  if (object.isBone) bones.add(object);
  if (object.isMesh) meshes += 1;
});
const lines = [`bones ${bones.size}`, `meshes ${meshes}`, `clips ${scene.animations.length}`];
for (const clip of [...scene.animations].sort((a, b) => a.name.localeCompare(b.name)))
  lines.push(`clip "${clip.name}" ${clip.duration.toFixed(3)}`);
const text = `${lines.join('\n')}\n`;
if (out) {
  fs.writeFileSync(`${out}.part`, text);
  fs.renameSync(`${out}.part`, out);
}
process.stdout.write(text);
