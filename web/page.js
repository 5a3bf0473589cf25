// The page: inputs to the engine (a picture, or a text the browser draws and the
// engine shapes), the stereogram onto the canvas (line by line in the pass order when
// watched), the two downloads and the viewing aids. Nothing is fetched: the engine
// and the samples come embedded in their scripts.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('stereogram');
  const errorBox = $('error');
  const statusBox = $('status');
  const progress = $('progress');
  const aidCanvas = $('aid');
  const BUILD_MS = 2000;          // a watched build takes about this long
  const MAX_FILE_BYTES = 64 << 20;
  const MAX_SIDE = 8192;
  const MAX_PIXELS = 1 << 24;

  let engine = null;
  let depthFile = null;           // {name, input} of the user's depth picture
  let patternFile = null;
  let depthTouched = false;       // the depth follows the period until edited
  let methodChosen = false;       // the method follows the engine's default until chosen
  let shown = null;               // what the canvas shows: {width, height, rgba, pcx, text}
  let animation = 0;
  let busy = Promise.resolve();
  let wiggling = 0;               // the wiggle's timer
  const WIGGLE_MS = 140;          // each view of a wiggle is shown this long

  // The status line and its bar: fraction 0..1, or null for a make under way.
  function showStatus(text, fraction) {
    statusBox.textContent = text;
    if (fraction === undefined) {
      progress.dataset.state = 'idle';
      progress.value = 0;
    } else if (fraction === null) {
      progress.dataset.state = 'busy';
      progress.removeAttribute('value');
    } else {
      progress.dataset.state = 'busy';
      progress.value = fraction;
    }
  }

  // Lets the browser paint the status before a long call holds the page.
  function painted() {
    return new Promise((resolve) => {
      const done = () => setTimeout(resolve, 0);
      requestAnimationFrame(done);
      setTimeout(done, 100);   // a hidden page draws no frames
    });
  }

  function showError(text) {
    errorBox.textContent = text;
  }

  async function startEngine() {
    engine = await createAlzEngine();
    // The fields' limits and first values are the engine's.
    if (!methodChosen) $('method').value = engine._alz_setting(5, 0, 0) === 1 ? 'linked' : 'classic';
    const period = $('period');
    period.min = engine._alz_setting(2, 0, methodNumber());
    period.max = engine._alz_setting(3, 0, methodNumber());
    if (period.value === '') period.value = engine._alz_setting(0, 0, methodNumber());
    followMethod();
  }

  function methodNumber() {
    return $('method').value === 'classic' ? 0 : 1;
  }

  // ----- inputs ------------------------------------------------------------------

  function base64Bytes(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function sampleInput(name) {
    const data = window.ALZ_SAMPLES && window.ALZ_SAMPLES[name];
    if (!data) throw new Error(`The sample ${name} is missing from this page.`);
    return { pcx: true, bytes: base64Bytes(data) };
  }

  // PCX files are told by their first bytes (maker 10, RLE encoding 1), whatever
  // their names; everything else goes to the browser's image decoder.
  function looksLikePcx(bytes) {
    return bytes.length >= 3 && bytes[0] === 10 && bytes[2] === 1;
  }

  // The size a PNG or JPEG file states, read before the browser decodes it, so
  // that a picture past the limits is refused without its memory; null when the
  // bytes state none.
  function statedSize(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.length >= 24 && view.getUint32(0) === 0x89504E47 && view.getUint32(12) === 0x49484452) {
      return { width: view.getUint32(16), height: view.getUint32(20) };
    }
    if (bytes.length >= 4 && bytes[0] === 0xFF && bytes[1] === 0xD8) {
      let at = 2;
      while (at + 9 < bytes.length) {
        if (bytes[at] !== 0xFF) return null;
        const marker = bytes[at + 1];
        if (marker === 0xFF) { at++; continue; }
        const length = view.getUint16(at + 2);
        // Start-of-frame markers C0 to CF, except C4 (tables), C8 and CC.
        if (marker >= 0xC0 && marker <= 0xCF && marker !== 0xC4 && marker !== 0xC8 && marker !== 0xCC) {
          return { width: view.getUint16(at + 7), height: view.getUint16(at + 5) };
        }
        at += 2 + length;
      }
    }
    return null;
  }

  function tooLarge(what, name, width, height) {
    return new Error(`The ${what} ${name} is too large (${width} × ${height}; at most ${MAX_SIDE} a side and ${MAX_PIXELS} pixels).`);
  }

  function withinLimits(width, height) {
    return width <= MAX_SIDE && height <= MAX_SIDE && width * height <= MAX_PIXELS;
  }

  async function readPicture(file, what) {
    if (file.size > MAX_FILE_BYTES) throw new Error(`The ${what} ${file.name} is too large (over 64 MB).`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (looksLikePcx(bytes)) return { pcx: true, bytes };
    const stated = statedSize(bytes);
    if (stated && !withinLimits(stated.width, stated.height)) throw tooLarge(what, file.name, stated.width, stated.height);
    let bitmap;
    try {
      bitmap = await createImageBitmap(new Blob([bytes]), {
        colorSpaceConversion: 'none', premultiplyAlpha: 'none',
      });
    } catch (e) {
      throw new Error(`The ${what} ${file.name} is not a picture that this page reads (PNG, JPEG or PCX).`);
    }
    const { width, height } = bitmap;
    if (!withinLimits(width, height)) {
      bitmap.close();
      throw tooLarge(what, file.name, width, height);
    }
    const scratch = document.createElement('canvas');
    scratch.width = width;
    scratch.height = height;
    const context = scratch.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const pixels = context.getImageData(0, 0, width, height).data;
    return { pcx: false, bytes: new Uint8Array(pixels.buffer), width, height };
  }

  // The text as a coverage mask: white on black, in a bold face as large as fits the
  // chosen size within a margin, centred on its ink.
  function textMask(text, width, height) {
    const scratch = document.createElement('canvas');
    scratch.width = width;
    scratch.height = height;
    const context = scratch.getContext('2d', { willReadFrequently: true });
    const margin = Math.round(Math.min(width, height) * 0.08);
    const font = (size) => `bold ${size}px sans-serif`;
    const ink = (size) => {
      context.font = font(size);
      const m = context.measureText(text);
      return { m, w: m.actualBoundingBoxLeft + m.actualBoundingBoxRight,
        h: m.actualBoundingBoxAscent + m.actualBoundingBoxDescent };
    };
    const probe = ink(100);
    if (!(probe.w > 0 && probe.h > 0)) throw new Error('The text has nothing to draw: type some letters.');
    let size = Math.floor(100 * Math.min((width - 2 * margin) / probe.w, (height - 2 * margin) / probe.h));
    let fit = ink(size);
    // Glyphs do not scale exactly: shrink until the ink is inside the margins.
    while (size > 1 && (fit.w > width - 2 * margin || fit.h > height - 2 * margin)) fit = ink(--size);
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    context.fillStyle = '#fff';
    context.textBaseline = 'alphabetic';
    context.textAlign = 'left';
    const x = (width - fit.w) / 2 + fit.m.actualBoundingBoxLeft;
    const y = (height - fit.h) / 2 + fit.m.actualBoundingBoxAscent;
    context.fillText(text, x, y);
    return context.getImageData(0, 0, width, height).data;
  }

  // The text's depth map: the mask shaped by the engine, as RGBA greys.
  function textInput() {
    const text = $('text').value.trim();
    if (text === '') throw new Error('Type a text to make its stereogram.');
    const [width, height] = $('text-size').value.split('x').map(Number);
    const mask = textMask(text, width, height);
    const at = copyIn(mask);
    try {
      if (!engine._alz_text_depth(at, mask.length, width, height, Number($('profile').value), 0)) {
        throw new Error(engine.UTF8ToString(engine._alz_message()));
      }
    } finally {
      engine._free(at);
    }
    const from = engine._alz_text_rgba();
    return { pcx: false, bytes: engine.HEAPU8.slice(from, from + width * height * 4), width, height };
  }

  function depthInput() {
    const choice = $('sample').value;
    if (choice === 'file') return depthFile.input;
    if (choice === 'text') return textInput();
    return sampleInput(choice);
  }

  function depthName() {
    const choice = $('sample').value;
    if (choice === 'text') {
      return $('text').value.trim().replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '').slice(0, 40) || 'text';
    }
    return (choice === 'file' ? depthFile.name : choice).replace(/\.[^.]*$/, '') || 'stereogram';
  }

  // The pattern: null for random dots, {pink: true} for pink noise, or a picture.
  function patternInput() {
    const choice = $('pattern-sample').value;
    if (choice === '') return null;
    if (choice === 'pink') return { pink: true };
    if (choice === 'file') return patternFile.input;
    return sampleInput(choice);
  }

  // A whole number from a field, or an error naming the field. The engine checks
  // the period and the depth against its own rules.
  function whole(id, label, max = Infinity) {
    const text = $(id).value.trim();
    if (!/^\d+$/.test(text)) throw new Error(`${label} must be a whole number.`);
    const value = Number(text);
    if (value > max) throw new Error(`${label} must be from 0 to ${max}.`);
    return value;
  }

  function settings() {
    return {
      method: methodNumber(),
      period: Math.min(whole('period', 'The period'), 2 ** 31 - 1),
      depth: Math.min(whole('depth', 'The depth'), 2 ** 31 - 1),
      crossEyed: $('cross-eyed').checked,
      seed: whole('seed', 'The seed', 4294967295),
      grey: $('grey').checked,
      guides: $('guides').checked,
    };
  }

  // ----- the engine --------------------------------------------------------------

  function copyIn(bytes) {
    const at = engine._malloc(Math.max(1, bytes.length));
    if (!at) throw new Error('The page has run out of memory.');
    engine.HEAPU8.set(bytes, at);
    return at;
  }

  function run(depth, pattern, s) {
    const held = [];
    try {
      const d = copyIn(depth.bytes);
      held.push(d);
      const picture = pattern && !pattern.pink ? pattern : null;
      let p = 0;
      if (picture) {
        p = copyIn(picture.bytes);
        held.push(p);
      }
      const kind = !pattern ? -1 : pattern.pink ? 2 : pattern.pcx ? 1 : 0;
      const ok = engine._alz_make(
        depth.pcx ? 1 : 0, d, depth.bytes.length, depth.width || 0, depth.height || 0,
        kind, p, picture ? picture.bytes.length : 0,
        picture ? picture.width || 0 : 0, picture ? picture.height || 0 : 0,
        s.period, s.depth, s.crossEyed ? 1 : 0, s.seed >>> 0, s.grey ? 1 : 0, s.guides ? 1 : 0, s.method);
      if (!ok) throw new Error(engine.UTF8ToString(engine._alz_message()));
    } finally {
      for (const at of held) engine._free(at);
    }
    const width = engine._alz_width();
    const height = engine._alz_height();
    const band = engine._alz_band();
    const heap = engine.HEAPU8;
    const rgba = heap.slice(engine._alz_rgba(), engine._alz_rgba() + width * height * 4);
    const picture = height - band;
    const before = heap.slice(engine._alz_before_rgba(), engine._alz_before_rgba() + width * picture * 4);
    const orderAt = engine._alz_line_order(picture) >> 2;
    const order = Int32Array.from(engine.HEAP32.subarray(orderAt, orderAt + picture));
    let pcx = null;
    let pcxWhy = '';
    const size = engine._alz_encode_pcx();
    if (size > 0) {
      pcx = engine.HEAPU8.slice(engine._alz_pcx(), engine._alz_pcx() + size);
    } else {
      pcxWhy = engine.UTF8ToString(engine._alz_message());
    }
    const key = engine.UTF8ToString(engine._alz_parameters());
    const text = [key, engine.UTF8ToString(engine._alz_parameters() + key.length + 1)];
    return { width, height, band, rgba, before, order, pcx, pcxWhy, colours: engine._alz_colours(), text };
  }

  // ----- drawing -----------------------------------------------------------------

  function setCanvasSize(width, height) {
    canvas.width = width;
    canvas.height = height;
    // One picture pixel to a whole number of device pixels, and at 100 % (one CSS
    // pixel) on ordinary screens.
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.round(ratio)) / ratio;
    canvas.style.width = `${width * scale}px`;
    canvas.style.height = `${height * scale}px`;
  }

  function drawAll(made) {
    const context = canvas.getContext('2d');
    context.putImageData(new ImageData(new Uint8ClampedArray(made.rgba.buffer), made.width, made.height), 0, 0);
  }

  function drawWatched(made) {
    return new Promise((resolve) => {
      const context = canvas.getContext('2d');
      const picture = made.height - made.band;
      const final = new ImageData(new Uint8ClampedArray(made.rgba.buffer), made.width, made.height);
      // The depth picture first, as the pass starts from it, then the band.
      context.putImageData(new ImageData(new Uint8ClampedArray(made.before.buffer), made.width, picture), 0, made.band);
      if (made.band > 0) context.putImageData(final, 0, 0, 0, 0, made.width, made.band);
      const start = performance.now();
      let done = 0;
      const id = ++animation;
      const step = (now) => {
        if (id !== animation) return resolve(false);
        const due = Math.min(picture, Math.ceil(((now - start) / BUILD_MS) * picture));
        for (; done < due; ++done) {
          context.putImageData(final, 0, 0, 0, made.band + made.order[done], made.width, 1);
        }
        showStatus(`Building: line ${done} of ${picture}…`, done / picture);
        if (done < picture) requestAnimationFrame(step);
        else resolve(true);
      };
      requestAnimationFrame(step);
    });
  }

  // ----- downloads ---------------------------------------------------------------

  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // A tEXt chunk (Latin-1 key and value) put right after the IHDR chunk.
  function withText(png, key, value) {
    const text = new TextEncoder().encode(`${key}\0${value}`);
    const chunk = new Uint8Array(12 + text.length);
    const view = new DataView(chunk.buffer);
    view.setUint32(0, text.length);
    chunk.set([0x74, 0x45, 0x58, 0x74], 4);   // "tEXt"
    chunk.set(text, 8);
    view.setUint32(8 + text.length, crc32(chunk.subarray(4, 8 + text.length)));
    const ihdrEnd = 8 + 12 + new DataView(png.buffer, png.byteOffset).getUint32(8);
    const out = new Uint8Array(png.length + chunk.length);
    out.set(png.subarray(0, ihdrEnd), 0);
    out.set(chunk, ihdrEnd);
    out.set(png.subarray(ihdrEnd), ihdrEnd + chunk.length);
    return out;
  }

  function save(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  async function downloadPng() {
    if (!shown) return;
    const full = document.createElement('canvas');
    full.width = shown.width;
    full.height = shown.height;
    full.getContext('2d').putImageData(
      new ImageData(new Uint8ClampedArray(shown.rgba.buffer), shown.width, shown.height), 0, 0);
    const blob = await new Promise((resolve) => full.toBlob(resolve, 'image/png'));
    if (!blob) {
      showError('The browser could not make the PNG file.');
      return;
    }
    const png = new Uint8Array(await blob.arrayBuffer());
    save(withText(png, ...shown.text), `${shown.name}-stereo.png`, 'image/png');
  }

  function downloadPcx() {
    if (shown && shown.pcx) save(shown.pcx, `${shown.name}-stereo.pcx`, 'image/x-pcx');
  }

  // ----- the make button ---------------------------------------------------------

  async function make() {
    let made;
    let s;
    const before = statusBox.textContent;
    try {
      s = settings();
      if (!engine) await startEngine();
      showStatus('Making the stereogram…', null);
      await painted();
      const depth = depthInput();
      const pattern = patternInput();
      made = run(depth, pattern, s);
    } catch (e) {
      showStatus(shown ? before : '');
      if (e instanceof WebAssembly.RuntimeError) {
        // The engine stopped; a fresh one serves the next request.
        showError(`The engine stopped on this input (${e.message}); the previous picture is kept.`);
        engine = null;
      } else {
        showError(e && e.message ? e.message : String(e));
      }
      return;
    }
    showError('');
    animation++;
    hideAid();
    shown = { ...made, name: depthName() };
    $('download-png').disabled = false;
    $('download-pcx').disabled = !made.pcx;
    $('download-pcx').title = made.pcx ? '' : made.pcxWhy;
    const summary = `${made.width} × ${made.height} pixels, ${made.colours} colours` +
      (made.pcx ? '' : ` (${made.pcxWhy})`);
    setCanvasSize(made.width, made.height);
    canvas.dataset.state = 'building';
    if ($('watch').checked) {
      showStatus('Building…', 0);
      if (!(await drawWatched(made))) return;
    } else {
      drawAll(made);
    }
    if (waiting > 0) return;      // another picture is on its way
    canvas.dataset.source = shown.name;   // which depth picture the canvas shows
    canvas.dataset.state = 'done';
    showStatus(`Done: ${summary}.`);
    $('show-me').disabled = false;
  }

  // ----- the viewing aids ----------------------------------------------------------

  function stopWiggle() {
    clearInterval(wiggling);
    wiggling = 0;
  }

  function hideAid() {
    stopWiggle();
    $('aid-box').hidden = true;
    $('show-me').disabled = true;
    delete aidCanvas.dataset.state;
  }

  // One aid of the stereogram shown: 0 anaglyph, 1 relief, 2 side by side, 3 and 4
  // the left and the right eye's view.
  function view(kind) {
    if (!engine._alz_view(kind)) throw new Error(engine.UTF8ToString(engine._alz_message()));
    const width = engine._alz_view_width();
    const height = engine._alz_view_height();
    const from = engine._alz_view_rgba();
    return new ImageData(new Uint8ClampedArray(engine.HEAPU8.slice(from, from + width * height * 4).buffer), width, height);
  }

  const captions = {
    0: 'The anaglyph: red for the left eye, cyan for the right one.',
    1: 'The depth read back from the stereogram, lit from the upper left.',
    2: 'What each eye sees, side by side: look at it with the eyes as for the stereogram.',
    wiggle: 'What each eye sees, in turn: the near parts shift against the far ones.',
  };

  async function showMe() {
    if (!shown || !engine) return;
    const kind = $('aid-kind').value;
    stopWiggle();
    aidCanvas.dataset.state = 'making';
    const before = statusBox.textContent;
    showStatus('Reading the depth back out of the stereogram…', null);
    await painted();
    let frames;
    try {
      frames = kind === 'wiggle' ? [view(3), view(4)] : [view(Number(kind))];
    } catch (e) {
      if (e instanceof WebAssembly.RuntimeError) {
        showError(`The engine stopped on this picture (${e.message}).`);
        engine = null;
      } else {
        showError(e.message);
      }
      showStatus(before);
      delete aidCanvas.dataset.state;
      return;
    }
    showError('');
    showStatus(before);
    aidCanvas.width = frames[0].width;
    aidCanvas.height = frames[0].height;
    const ratio = window.devicePixelRatio || 1;
    aidCanvas.style.width = `${(frames[0].width * Math.max(1, Math.round(ratio))) / ratio}px`;
    const context = aidCanvas.getContext('2d');
    context.putImageData(frames[0], 0, 0);
    if (frames.length > 1) {
      let at = 0;
      wiggling = setInterval(() => {
        at = 1 - at;
        context.putImageData(frames[at], 0, 0);
      }, WIGGLE_MS);
    }
    $('aid-caption').textContent = captions[kind];
    $('aid-box').hidden = false;
    aidCanvas.dataset.state = 'done';
    aidCanvas.dataset.kind = kind;
    $('aid-box').scrollIntoView({ block: 'nearest' });
  }

  // Requests run one after another, each on the settings of its time. A request
  // for a new picture stops the watched build of the one before, and the canvas is
  // marked done only by the last picture asked for.
  // The body's data-pending counts the requests not yet ended, for whoever drives
  // the page to see when it is idle.
  let waiting = 0;                // queued requests for pictures not yet started
  let pending = 0;
  function queue(task, supersedes = false) {
    if (supersedes) {
      waiting++;
      animation++;
    }
    document.body.dataset.pending = String(++pending);
    const start = () => {
      if (supersedes) waiting--;
      return task();
    };
    const end = () => { document.body.dataset.pending = String(--pending); };
    busy = busy.then(start, start).then(end, end);
    return busy;
  }
  const remake = (task = make) => queue(task, true);

  function optionOf(select, value) {
    return [...select.options].find((o) => o.value === value);
  }

  async function takeFile(file, kind) {
    const what = kind === 'depth' ? 'depth picture' : 'pattern picture';
    let input;
    try {
      input = await readPicture(file, what);
    } catch (e) {
      showError(e.message);
      return;
    }
    const select = kind === 'depth' ? $('sample') : $('pattern-sample');
    const option = optionOf(select, 'file');
    option.disabled = false;
    option.textContent = file.name;
    select.value = 'file';
    if (kind === 'depth') depthFile = { name: file.name, input };
    else patternFile = { name: file.name, input };
    await make();
  }

  function followPeriod() {
    if (depthTouched || !engine) return;
    const period = Number($('period').value);
    if (Number.isInteger(period) && period > 0) {
      $('depth').value = String(engine._alz_setting(1, period, methodNumber()));
    }
  }

  // The depth's least value and the method's words follow the method.
  function followMethod() {
    const linked = methodNumber() === 1;
    $('depth').min = engine ? engine._alz_setting(4, 0, methodNumber()) : 0;
    document.body.dataset.method = linked ? 'linked' : 'classic';
    followPeriod();
  }

  $('make').addEventListener('click', () => remake());
  $('show-me').addEventListener('click', () => queue(showMe));
  $('aid-kind').addEventListener('change', () => { if (!$('aid-box').hidden) queue(showMe); });
  // Typing a text makes it the depth source; Enter makes its stereogram.
  $('text').addEventListener('input', () => { if ($('text').value.trim() !== '') $('sample').value = 'text'; });
  $('text').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      remake();
    }
  });
  for (const id of ['profile', 'text-size']) {
    $(id).addEventListener('change', () => { if ($('sample').value === 'text') remake(); });
  }
  $('download-png').addEventListener('click', () => queue(downloadPng));
  $('download-pcx').addEventListener('click', () => queue(downloadPcx));
  $('depth-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (file) remake(() => takeFile(file, 'depth'));
  });
  $('pattern-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (file) remake(() => takeFile(file, 'pattern'));
  });
  $('sample').addEventListener('change', () => remake());
  $('pattern-sample').addEventListener('change', () => remake());
  $('period').addEventListener('input', followPeriod);
  $('method').addEventListener('change', () => {
    methodChosen = true;
    followMethod();
    remake();
  });
  $('depth').addEventListener('input', () => { depthTouched = true; });

  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file) remake(() => takeFile(file, 'depth'));
  });

  // The page is ready once the engine is; a first stereogram from the sample.
  queue(async () => {
    try {
      await startEngine();
    } catch (e) {
      showError(`The engine could not start in this browser: ${e.message}`);
      showStatus('');
      return;
    }
    document.body.dataset.ready = 'yes';
    await make();
  });
})();
