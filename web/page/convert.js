// The worker's own part, after the converter's module in the same script:
// a mesh and its files, as the page chose them, written into the
// converter's memory file system under their own names, converted by
// arg-convert's run with the page's options, and the folder it wrote (or
// what it said) handed back. One conversion a worker: the page ends it
// after it, or past the limits, and has the next one started.
'use strict';

// The module starts as the worker does, before any mesh comes, so that the
// page can keep one ready.
let printed = [];
const starting = createConverter({
  print: (line) => printed.push({ stream: 'out', line }),
  printErr: (line) => printed.push({ stream: 'err', line }),
});

starting.then(() => self.postMessage({ ready: true }));

self.onmessage = async (event) => {
  const { folder, files, input, output, options } = event.data;
  printed = [];
  const converter = await starting;
  const FS = converter.FS;
  // The working folder holds what the user chose, by its names, so that
  // the converter's messages name the files as the user knows them.
  FS.mkdir('/drops');
  FS.chdir('/drops');
  if (folder !== '.') FS.mkdir(folder);
  for (const file of files) FS.writeFile(`${folder}/${file.name}`, new Uint8Array(file.bytes));
  let status;
  try {
    const source = folder === '.' ? input : `${folder}/${input}`;
    status = converter.ccall('headviewConvert', 'number', ['string'],
                             [JSON.stringify([source, output, ...options])]);
  } catch (error) {
    // The converter's module ended itself (an abort, memory it could not have).
    self.postMessage({ ended: String(error && error.message || error), printed });
    return;
  }
  const written = [];
  if (status === 0)
    for (const name of FS.readdir(output))
      if (name !== '.' && name !== '..') written.push({ name, bytes: FS.readFile(`${output}/${name}`) });
  self.postMessage({ status, printed, output, written }, written.map((file) => file.bytes.buffer));
};
