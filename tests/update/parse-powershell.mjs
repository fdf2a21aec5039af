// Parses PowerShell files with tree-sitter and lists every ERROR and MISSING node.
// Usage: node parse-powershell.mjs NODE_MODULES_DIR FILE...; exit code 1 on any.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, ...files] = process.argv.slice(2);
const require = createRequire(join(modules, 'resolve.js'));
const load = async (name) => (await import(pathToFileURL(require.resolve(name)).href)).default;
const Parser = await load('tree-sitter');
const PowerShell = await load('tree-sitter-powershell');

const parser = new Parser();
parser.setLanguage(PowerShell);
let problems = 0;
for (const file of files) {
    let text = readFileSync(file, 'utf8');
    if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    const tree = parser.parse((index) => text.slice(index, index + 4096));
    const walk = (node) => {
        if (node.type === 'ERROR' || node.isMissing) {
            const where = `${file}:${node.startPosition.row + 1}:${node.startPosition.column + 1}`;
            const kind = node.isMissing ? `MISSING ${node.type}` : 'ERROR';
            console.log(`${where}: ${kind}: ${text.slice(node.startIndex, node.startIndex + 60).split('\n')[0]}`);
            problems++;
        }
        for (const child of node.children) walk(child);
    };
    walk(tree.rootNode);
    if (tree.rootNode.hasError && problems === 0) {
        console.log(`${file}: the tree has errors`);
        problems++;
    }
}
process.exit(problems ? 1 : 0);
