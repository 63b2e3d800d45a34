// What fbx-parser reads in a text FBX file: each top record's name with the
// number of records it holds, as "name count" lines.
// Usage: node fbx-text-records.mjs <file.fbx>
import fs from 'node:fs';
import { require } from './modules.mjs';

const { parseText } = require('fbx-parser');
const [file] = process.argv.slice(2);
const top = parseText(fs.readFileSync(file, 'utf8'));
for (const node of top) console.log(`${node.name} ${node.nodes.length}`);
