// The page's own part: model folders taken from the pickers or a drop,
// handed to the loader (the viewer's reader and TGA rules, in WebAssembly)
// through its memory file system, and the data it makes drawn by drawHead
// (head.js), as arg-export's page draws it. A new folder replaces the head
// shown; one that does not show gets the reader's sentences, and the page
// takes the next.
'use strict';

(function () {
  const root = document.documentElement;
  const invite = document.getElementById('invite');
  const notes = document.getElementById('notes');
  const savePage = document.getElementById('save-page');
  const saveFolder = document.getElementById('save-folder');
  const workerScript = document.getElementById('converter').textContent;
  // Where the chosen folder goes in the loader's files: its name alone under
  // this one, which is the working folder, so that messages name the files
  // as the user chose them.
  const drops = '/drops';
  root.dataset.state = 'starting';

  let loader = null;
  const loading = createLoader().then((module) => {
    module.FS.mkdir(drops);
    module.FS.chdir(drops);
    document.getElementById('time-limit').placeholder = module.ccall('headviewConvertSeconds', 'number', [], []);
    loader = module;
    spareWorker = startWorker();
    root.dataset.state = 'waiting';
  }, (error) => {
    showMessage(`This browser cannot run the page's reader (WebAssembly): ${error}.`);
    root.dataset.state = 'no-wasm';
  });

  function showMessage(text) {
    const message = document.getElementById('message');
    message.textContent = text;
    message.hidden = !text;
  }
  function showNotes(lines) {
    notes.textContent = lines.join('\n');
    notes.hidden = lines.length === 0;
  }

  // A folder's name as one name of the loader's files, or '.' for files
  // chosen without one.
  function folderName(name) {
    return name && name !== '.' && name !== '..' && !name.includes('/') ? name : '.';
  }

  // What the user chose as [{ folder, name, file }], the files of a folder
  // directly in it (not in folders below).
  function fromInput(files) {
    return Array.from(files, (file) => {
      const parts = (file.webkitRelativePath || file.name).split('/');
      return parts.length > 2 ? null : { folder: parts.length === 2 ? parts[0] : '', name: parts.at(-1), file };
    }).filter(Boolean);
  }
  function entriesOf(directory) {
    const reader = directory.createReader();
    const all = [];
    return new Promise((resolve, reject) => {
      const next = () => reader.readEntries((batch) => {
        if (batch.length === 0) return resolve(all);
        all.push(...batch);
        next();
      }, reject);
      next();
    });
  }
  const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
  // Where the browser has it, the dropped folder as a handle of the file
  // system's (Chromium); else as an entry (Firefox, Safari). Both are asked
  // for while the drop is handled, before the first wait.
  async function fromDrop(transfer) {
    const items = Array.from(transfer.items || []).filter((item) => item.kind === 'file');
    if (items.length && items[0].getAsFileSystemHandle) {
      const handles = (await Promise.all(items.map((item) => item.getAsFileSystemHandle()))).filter(Boolean);
      const directory = handles.find((handle) => handle.kind === 'directory');
      if (directory) {
        const chosen = [];
        for await (const handle of directory.values())
          if (handle.kind === 'file') chosen.push({ folder: directory.name, name: handle.name, file: await handle.getFile() });
        return chosen;
      }
      return Promise.all(handles.map(async (handle) => ({ folder: '', name: handle.name, file: await handle.getFile() })));
    }
    const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    const directory = entries.find((entry) => entry.isDirectory);
    if (directory) {
      const inside = (await entriesOf(directory)).filter((entry) => entry.isFile);
      return Promise.all(inside.map(async (entry) => ({ folder: directory.name, name: entry.name,
                                                        file: await fileOf(entry) })));
    }
    return Array.from(transfer.files, (file) => ({ folder: '', name: file.name, file }));
  }

  let ending = null;  // ends the head shown
  let shown = null;  // the folder of the head shown, in the loader's files
  let opening = Promise.resolve();
  function open(chosen) {
    opening = opening.then(() => openNow(chosen)).catch((error) => {
      showMessage(`The page could not read what was chosen: ${error}.`);
      root.dataset.state = 'refused';
    });
  }

  async function openNow(chosen) {
    await loading;
    if (!loader) return;
    const started = performance.now();
    root.dataset.state = 'loading';
    const folder = folderName(chosen.length ? chosen[0].folder : '');
    const mesh = chosen.some((item) => item.name === 'head7.arg') ? null
      : chosen.find((item) => meshExtensions.test(item.name));
    let wanted = chosen.filter((item) => loader.ccall('headviewReads', 'number', ['string'], [item.name]));
    let shownFolder = folder;
    let converted = [];
    if (mesh) {
      root.dataset.state = 'converting';
      showMessage(`Converting ${mesh.name}...`);
      const answer = await convert(folder, chosen, mesh);
      root.dataset.convertedAt = performance.now().toFixed(1);
      converted = answer.printed || [];
      if (!answer.written) {
        shown = null;
        clearHead();
        showNotes([]);
        showMessage(answer.refusal + '\nOpen or drop another mesh or folder.');
        root.dataset.state = 'refused';
        return;
      }
      shownFolder = answer.output;
      wanted = answer.written.map((file) => ({ name: file.name, file: new Blob([file.bytes]) }));
    }
    const FS = loader.FS;
    // The last folder's files go first: only the one chosen now is read.
    for (const name of FS.readdir(drops)) {
      if (name === '.' || name === '..') continue;
      const path = `${drops}/${name}`;
      if (FS.isDir(FS.stat(path).mode)) {
        for (const inner of FS.readdir(path)) if (inner !== '.' && inner !== '..') FS.unlink(`${path}/${inner}`);
        FS.rmdir(path);
      } else {
        FS.unlink(path);
      }
    }
    if (shownFolder !== '.') FS.mkdir(`${drops}/${shownFolder}`);
    const bytes = await Promise.all(wanted.map((item) => item.file.arrayBuffer()));
    wanted.forEach((item, i) => FS.writeFile(`${drops}/${shownFolder}/${item.name}`, new Uint8Array(bytes[i])));

    const answer = JSON.parse(loader.ccall('headviewOpen', 'string', ['string'], [shownFolder]));
    shown = answer.data ? shownFolder : null;
    const canvas = clearHead();
    canvas.hidden = !answer.data;
    if (!answer.data) {
      showNotes([]);
      showMessage(answer.problems.join('\n') +
                  '\nSo the viewer would show only its blue background. Open or drop another folder.');
      root.dataset.state = 'refused';
      return;
    }
    for (const texture of answer.data.textures) {
      const at = loader.ccall('headviewTexture', 'number', ['number'], [texture.rgba]);
      const size = loader.ccall('headviewTextureSize', 'number', ['number'], [texture.rgba]);
      texture.rgba = new Uint8ClampedArray(loader.HEAPU8.slice(at, at + size).buffer);
    }
    showMessage('');
    // A converted mesh: what the converter said (its warnings, then its
    // summary), then what the folder's own reading says.
    showNotes([...converted.filter((p) => p.stream === 'err').map((p) => p.line),
               ...converted.filter((p) => p.stream === 'out').map((p) => p.line), ...answer.warnings]);
    document.title = `${answer.data.name} - headview`;
    ending = new AbortController();
    delete root.dataset.firstFrameMs;
    root.dataset.openedAt = started.toFixed(1);
    drawHead(answer.data, ending.signal);
  }

  // The head shown gone, and a fresh canvas in its place (so that nothing
  // of the last stays), which it answers.
  function clearHead() {
    savePage.hidden = saveFolder.hidden = shown === null;
    if (ending) ending.abort();
    ending = null;
    const old = document.getElementById('head');
    const canvas = old.cloneNode(false);
    old.replaceWith(canvas);
    canvas.hidden = true;
    invite.hidden = true;
    return canvas;
  }

  // The formats the page's converter reads.
  const meshExtensions = /\.(obj|gltf|glb|fbx|dae|zae)$/i;

  // The converter's command line from the page's options.
  function converterOptions() {
    const options = [];
    for (const flag of ['merge-materials', 'simplify', 'no-eyes'])
      if (document.getElementById(flag).checked) options.push(`--${flag}`);
    for (const setting of ['eyes', 'up', 'front', 'time-limit']) {
      const value = document.getElementById(setting).value.trim();
      if (value) options.push(`--${setting}`, value);
    }
    return options;
  }

  // A converter's worker, its module starting at once; one is kept ready
  // for the next mesh, as starting it takes longer than many conversions.
  // Its readiness shows as data-converter="ready" on the page.
  function startWorker() {
    const url = URL.createObjectURL(new Blob([workerScript], { type: 'text/javascript' }));
    const worker = new Worker(url);
    URL.revokeObjectURL(url);
    delete root.dataset.converter;
    worker.onmessage = (event) => {
      if (event.data.ready && worker === spareWorker) root.dataset.converter = 'ready';
    };
    return worker;
  }
  let spareWorker = null;

  // MESH and the files beside it converted in a worker of its own, ended
  // past the converter's time limit or when it runs out of memory. Answers
  // { output, written, printed } for a folder written, else { refusal }, a
  // sentence (the converter's own when it refused the mesh).
  async function convert(folder, chosen, mesh) {
    const options = converterOptions();
    const limitAt = options.indexOf('--time-limit');
    // The converter's own limits, unless the options set the time.
    const converterSeconds = loader.ccall('headviewConvertSeconds', 'number', [], []);
    const converterMemory = `${loader.ccall('headviewConvertMemoryGb', 'number', [], [])} GB`;
    const seconds = limitAt >= 0 && Number(options[limitAt + 1]) > 0 ? Number(options[limitAt + 1]) : converterSeconds;
    const files = await Promise.all(chosen.filter((item) => item.folder === chosen[0].folder)
      .map(async (item) => ({ name: item.name, bytes: await item.file.arrayBuffer() })));
    const stem = mesh.name.replace(/\.[^.]*$/, '') || 'head';
    const output = files.some((file) => file.name === stem) ? 'head' : stem;
    const worker = spareWorker || startWorker();
    spareWorker = null;
    delete root.dataset.converter;
    const answer = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve({
        refusal: `${mesh.name}: the conversion took longer than ${seconds} s and was stopped (the time limit raises it).`,
      }), seconds * 1000);
      const done = (result) => { clearTimeout(timer); resolve(result); };
      worker.onmessage = (event) => {
        if (!event.data.ready) done(event.data);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        done({ ended: event.message || 'the worker failed' });
      };
      worker.postMessage({ folder, files, input: mesh.name, output, options },
                         files.map((file) => file.bytes));
    });
    worker.terminate();
    spareWorker = startWorker();
    if (answer.refusal) return answer;
    if (answer.ended || answer.status === -1)
      return {
        refusal: answer.status === -1 || /memory|alloc/i.test(answer.ended)
          ? `${mesh.name}: the conversion needed more than the converter's memory limit (${converterMemory}) and was stopped.`
          : `${mesh.name}: the converter stopped: ${answer.ended}.`,
      };
    if (answer.status !== 0) {
      const said = answer.printed.map((p) => p.line).filter(Boolean);
      return { refusal: said.join('\n') || `${mesh.name}: the converter refused it (status ${answer.status}).` };
    }
    return answer;
  }

  // The page arg-export would write of the folder shown, saved as a file
  // the browser downloads from this page's own memory.
  savePage.addEventListener('click', () => {
    if (!loader || shown === null) return;
    const at = loader.ccall('headviewPage', 'number', ['string'], [shown]);
    const size = loader.ccall('headviewPageSize', 'number', [], []);
    if (!size) return showMessage('The page cannot be written: the folder no longer shows.');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([loader.HEAPU8.slice(at, at + size)], { type: 'text/html' }));
    link.download = `${shown === '.' ? 'head' : shown}.html`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });

  // The folder shown (a converted mesh's, or the one opened) as a zip of
  // head7.arg and its textures, stored, for the desktop viewer.
  saveFolder.addEventListener('click', () => {
    if (!loader || shown === null) return;
    const FS = loader.FS;
    const base = `${drops}/${shown}`;
    const names = FS.readdir(base).filter((name) => FS.isFile(FS.stat(`${base}/${name}`).mode)).sort();
    const name = shown === '.' ? 'head' : shown;
    const zip = storedZip(names.map((file) => ({ name: `${name}/${file}`, bytes: FS.readFile(`${base}/${file}`) })));
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
    link.download = `${name}.zip`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });

  // A zip archive of FILES ([{ name, bytes }]), each stored as it is, dated
  // 1980-01-01 so that the same folder makes the same bytes.
  function storedZip(files) {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    const crc32 = (bytes) => {
      let c = 0xffffffff;
      for (const b of bytes) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
      return (c ^ 0xffffffff) >>> 0;
    };
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    const header = (size, fill) => {
      const bytes = new Uint8Array(size);
      fill(new DataView(bytes.buffer));
      return bytes;
    };
    for (const file of files) {
      const name = encoder.encode(file.name);
      const crc = crc32(file.bytes);
      const common = (view, at) => {
        view.setUint16(at, 20, true);                   // version needed
        view.setUint16(at + 2, 0x0800, true);           // names in UTF-8
        view.setUint16(at + 4, 0, true);                // stored
        view.setUint16(at + 6, 0, true);                // time
        view.setUint16(at + 8, 0x21, true);             // 1980-01-01
        view.setUint32(at + 10, crc, true);
        view.setUint32(at + 14, file.bytes.length, true);
        view.setUint32(at + 18, file.bytes.length, true);
        view.setUint16(at + 22, name.length, true);
      };
      parts.push(header(30, (view) => { view.setUint32(0, 0x04034b50, true); common(view, 4); }), name, file.bytes);
      central.push(header(46, (view) => {
        view.setUint32(0, 0x02014b50, true);
        view.setUint16(4, 20, true);                    // made by
        common(view, 6);
        view.setUint32(42, offset, true);
      }), name);
      offset += 30 + name.length + file.bytes.length;
    }
    const size = central.reduce((sum, part) => sum + part.length, 0);
    const end = header(22, (view) => {
      view.setUint32(0, 0x06054b50, true);
      view.setUint16(8, files.length, true);
      view.setUint16(10, files.length, true);
      view.setUint32(12, size, true);
      view.setUint32(16, offset, true);
    });
    return new Blob([...parts, ...central, end]);
  }

  document.getElementById('pick-folder').addEventListener('change', (event) => {
    open(fromInput(event.target.files));
    event.target.value = '';
  });
  document.getElementById('pick-files').addEventListener('change', (event) => {
    open(fromInput(event.target.files));
    event.target.value = '';
  });
  // Anywhere on the page; the browser itself would open the file instead.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    root.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => root.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    root.classList.remove('dragging');
    const chosen = fromDrop(event.dataTransfer);
    opening = opening.then(() => chosen).then(openNow).catch((error) => {
      showMessage(`The page could not read what was dropped: ${error}.`);
      root.dataset.state = 'refused';
    });
  });
})();
