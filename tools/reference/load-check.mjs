// Shows that the reference readers load: three (with a loader from its
// examples, which the format checks use) and fbx-parser.
import { require, importPackageFile } from './modules.mjs';

const three = await importPackageFile('three/build/three.module.js');
const fbx = require('fbx-parser');
const { OBJLoader } = await importPackageFile('three/examples/jsm/loaders/OBJLoader.js');

const group = new OBJLoader().parse('v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n');
const positions = group.children[0].geometry.getAttribute('position').count;
const nodes = fbx.parseText('; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n}\n');
console.log(`three ${three.REVISION}: OBJLoader read ${positions} positions`);
console.log(`fbx-parser: ${nodes.length} node ${nodes[0].name}`);
