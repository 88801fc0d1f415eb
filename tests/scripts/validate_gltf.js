// Runs the glTF validator on each file named, reading the files it refers
// to from beside it; prints "FILE: E errors, W warnings" and each issue of
// those, and exits 1 when any file has one. `--ignore CODE` (before the
// files) leaves out the issue of that code.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(process.env.GLTF_VALIDATOR_MODULE || 'gltf-validator');

async function validate(file, ignored) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 50,
        ignoredIssues: ignored,
        externalResourceFunction: (uri) =>
            new Promise((resolve, reject) => {
                fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (error, data) =>
                    error ? reject(error.toString()) : resolve(new Uint8Array(data)));
            }),
    });
    const issues = report.issues;
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);
    for (const message of issues.messages)
        if (message.severity <= 1) console.log(`  ${message.code} ${message.pointer || ''}: ${message.message}`);
    return issues.numErrors === 0 && issues.numWarnings === 0;
}

(async () => {
    let clean = true;
    let files = process.argv.slice(2);
    const ignored = [];
    while (files[0] === '--ignore') {
        ignored.push(files[1]);
        files = files.slice(2);
    }
    for (const file of files) {
        try {
            if (!(await validate(file, ignored))) clean = false;
        } catch (error) {
            console.log(`${file}: the validator could not read it: ${error}`);
            clean = false;
        }
    }
    process.exit(clean ? 0 : 1);
})();
