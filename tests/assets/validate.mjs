// node validate.mjs VALIDATOR_DIR FILE...: runs the Khronos glTF validator
// on each file, prints every reported issue, and exits non-zero when any file
// has an error (warnings and hints are shown but do not fail).
import { createRequire } from 'module';
import { readFileSync } from 'fs';
import path from 'path';

const [validatorDir, ...files] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(validatorDir), 'index.js'));
const validator = require(path.resolve(validatorDir));

let failed = files.length === 0;
for (const file of files) {
    const bytes = new Uint8Array(readFileSync(file));
    const report = await validator.validateBytes(bytes, { maxIssues: 200 });
    const issues = report.issues;
    console.log(`${path.basename(file)}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ${issues.numInfos} infos, ${issues.numHints} hints`);
    for (const m of issues.messages) {
        console.log(`  [${['error', 'warning', 'info', 'hint'][m.severity]}] ${m.code} ${m.pointer ?? ''}: ${m.message}`);
    }
    if (issues.numErrors > 0) failed = true;
}
process.exit(failed ? 1 : 0);
