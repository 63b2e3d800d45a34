// Writes what three's OBJLoader reads in an OBJ file as "name number" lines
// (meshes, faces) for a Wine test to hold its own reading against
// (testsupport/formats/ReferenceFile.h).
// Usage: node three-obj-counts.mjs <model> <output file>
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { importPackageFile } from './modules.mjs';

const [model, out] = process.argv.slice(2);
const { OBJLoader } = await importPackageFile('three/examples/jsm/loaders/OBJLoader.js');
const group = new OBJLoader().parse(readFileSync(model, 'latin1'));
let faces = 0;
for (const child of group.children) {
  faces += child.geometry.getAttribute('position').count / 3;
}
const text = `meshes ${group.children.length}\nfaces ${faces}\n`;
writeFileSync(`${out}.part`, text);
renameSync(`${out}.part`, out);
process.stdout.write(text);
