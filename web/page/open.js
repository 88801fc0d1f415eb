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
  // Where the chosen folder goes in the loader's files: its name alone under
  // this one, which is the working folder, so that messages name the files
  // as the user chose them.
  const drops = '/drops';
  root.dataset.state = 'starting';

  let loader = null;
  const loading = createLoader().then((module) => {
    module.FS.mkdir(drops);
    module.FS.chdir(drops);
    loader = module;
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
    const wanted = chosen.filter((item) => loader.ccall('headviewReads', 'number', ['string'], [item.name]));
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
    if (folder !== '.') FS.mkdir(`${drops}/${folder}`);
    const bytes = await Promise.all(wanted.map((item) => item.file.arrayBuffer()));
    wanted.forEach((item, i) => FS.writeFile(`${drops}/${folder}/${item.name}`, new Uint8Array(bytes[i])));

    const answer = JSON.parse(loader.ccall('headviewOpen', 'string', ['string'], [folder]));
    shown = answer.data ? folder : null;
    savePage.hidden = !answer.data;
    if (ending) ending.abort();
    ending = null;
    // Each head gets a canvas of its own, so that nothing of the last stays.
    const old = document.getElementById('head');
    const canvas = old.cloneNode(false);
    old.replaceWith(canvas);
    canvas.hidden = !answer.data;
    invite.hidden = true;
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
    showNotes(answer.warnings);
    document.title = `${answer.data.name} - headview`;
    ending = new AbortController();
    delete root.dataset.firstFrameMs;
    root.dataset.openedAt = started.toFixed(1);
    drawHead(answer.data, ending.signal);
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
