// What fbx-parser reads in a binary FBX file, as "name value" lines: the
// Models of each kind, the mesh Models' names with their control points,
// the skin's Clusters, the AnimationStacks and the global time mode with
// its custom frame rate. With a second argument the lines also go to that
// file for a Wine test (testsupport/formats/ReferenceFile.h).
// Usage: node fbx-counts.mjs <file.fbx> [<output file>]
import fs from 'node:fs';
import { require } from './modules.mjs';

const { parseBinary } = require('fbx-parser');
const [file, out] = process.argv.slice(2);
const top = parseBinary(fs.readFileSync(file));
const find = (nodes, name) => nodes.find((node) => node.name === name);
// Object names are "name\0\1Class" in binary files.
const plainName = (text) => String(text).split('\u0000\u0001')[0].replace(/^\w+::/, '');

const objects = find(top, 'Objects')?.nodes ?? [];
const count = (name, kind) => objects.filter((o) => o.name === name && (kind === undefined || o.props[2] === kind)).length;
const lines = [];
lines.push(`limbnodes ${count('Model', 'LimbNode')}`);
lines.push(`meshes ${count('Model', 'Mesh')}`);
lines.push(`clusters ${count('Deformer', 'Cluster')}`);
lines.push(`stacks ${count('AnimationStack')}`);

// A mesh Model's control points: those of the Geometry connected to it.
const connections = find(top, 'Connections')?.nodes ?? [];
for (const model of objects.filter((o) => o.name === 'Model' && o.props[2] === 'Mesh')) {
  const geometry = connections
    .filter((c) => c.props[2] === model.props[0])
    .map((c) => objects.find((o) => o.name === 'Geometry' && o.props[0] === c.props[1]))
    .find((g) => g);
  const vertices = geometry ? find(geometry.nodes, 'Vertices')?.props[0] : undefined;
  lines.push(`mesh "${plainName(model.props[1])}" ${vertices ? vertices.length / 3 : 0}`);
}

const settings = find(find(top, 'GlobalSettings')?.nodes ?? [], 'Properties70')?.nodes ?? [];
const property = (name) => settings.find((p) => p.props[0] === name)?.props[4];
lines.push(`timemode ${property('TimeMode')}`);
lines.push(`customframerate ${property('CustomFrameRate')}`);

const text = `${lines.join('\n')}\n`;
if (out) {
  fs.writeFileSync(`${out}.part`, text);
  fs.renameSync(`${out}.part`, out);
}
process.stdout.write(text);
