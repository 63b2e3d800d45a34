// What three's BVHLoader reads in a BVH file, as "name number" lines:
// "joints", its bones less the End Sites (which it counts as bones too),
// "frames", the keys of the first track, and "tracks". With a second
// argument the lines go to that file for a Wine test
// (testsupport/formats/ReferenceFile.h), otherwise to the output.
// Usage: node three-bvh.mjs <file.bvh> [<output file>]
import fs from 'node:fs';
import { importPackageFile } from './modules.mjs';

const { BVHLoader } = await importPackageFile('three/examples/jsm/loaders/BVHLoader.js');
const [file, out] = process.argv.slice(2);
const result = new BVHLoader().parse(fs.readFileSync(file, 'utf8'));
const joints = result.skeleton.bones.filter((bone) => !bone.name.startsWith('ENDSITE')).length;
const tracks = result.clip.tracks;
const text = `joints ${joints}\nframes ${tracks.length ? tracks[0].times.length : 0}\ntracks ${tracks.length}\n`;
if (out) {
  fs.writeFileSync(`${out}.part`, text);
  fs.renameSync(`${out}.part`, out);
}
process.stdout.write(text);
