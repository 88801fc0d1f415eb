// Runs the glTF validator on each file named, reading the files it refers
// to from beside it; prints "FILE: E errors, W warnings" and each issue of
// those, and exits 1 when any file has one.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(process.env.GLTF_VALIDATOR_MODULE || 'gltf-validator');

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 50,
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
    for (const file of process.argv.slice(2)) {
        try {
            if (!(await validate(file))) clean = false;
        } catch (error) {
            console.log(`${file}: the validator could not read it: ${error}`);
            clean = false;
        }
    }
    process.exit(clean ? 0 : 1);
})();
