// The npm folder's packages for the reference scripts. scripts/setup.sh installs
// them into the cache, outside the checkout; the reference checks name that
// folder in KINOVANE_NODE_MODULES (cmake/ReferenceChecks.cmake).
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const root = process.env.KINOVANE_NODE_MODULES;
if (!root) {
  throw new Error('KINOVANE_NODE_MODULES is not set: run the script through its reference check');
}

// CommonJS packages by name: require('fbx-parser').
export const require = createRequire(path.join(root, 'index.js'));

// An ES module file of a package, e.g. 'three/build/three.module.js' or
// 'three/examples/jsm/loaders/OBJLoader.js'.
export function importPackageFile(relative) {
  return import(pathToFileURL(path.join(root, relative)).href);
}
