// The head of a model folder drawn as the desktop viewer draws it, from the
// data that arg-export writes into the page (or the browser page makes of a
// folder it is given): the viewer's camera, light and material state, turns
// and limits, and the faces it draws with the textures it uploads. WebGL 1,
// one shader pair that computes the fixed pipeline's per-vertex light;
// nothing is fetched. A page that draws another head later ends this one
// through `signal` (an AbortSignal) and gives the next a canvas of its own.
'use strict';

function drawHead(data, signal) {
  const listening = { signal };
  const view = data.view;
  const scene = data.scene;
  const root = document.documentElement;
  const canvas = document.getElementById('head');
  const message = document.getElementById('message');
  // A drag turns the head by this many degrees per CSS pixel.
  const dragDegreesPerPixel = 0.25;

  // The message area holds lasting notes (a texture scaled down) and, while
  // it lasts, what keeps the head from being drawn.
  const notes = [];
  function say(passing) {
    const lines = passing ? notes.concat(passing) : notes;
    message.textContent = lines.join('\n');
    message.hidden = lines.length === 0;
  }
  function fail(text, state) {
    say(text);
    canvas.hidden = true;
    root.dataset.state = state;
  }

  const gl = canvas.getContext('webgl', {
    alpha: false, antialias: false, depth: true, stencil: false, premultipliedAlpha: false,
  });
  if (!gl) {
    fail('This browser cannot draw the head: it has no WebGL, or WebGL is turned off. ' +
         'Turn WebGL on, or open this page in a browser that has it.', 'no-webgl');
    return;
  }

  // ---- Matrices, column-major as WebGL takes them ----

  function multiply(a, b) {
    const out = new Float64Array(16);
    for (let col = 0; col < 4; ++col) {
      for (let row = 0; row < 4; ++row) {
        let sum = 0;
        for (let k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
        out[col * 4 + row] = sum;
      }
    }
    return out;
  }
  function identity() {
    const m = new Float64Array(16);
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
  }
  function translation(x, y, z) {
    const m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
  }
  // A turn by `degrees` about `axis` (normalised here, as OpenGL does).
  function rotation(degrees, axis) {
    const length = Math.hypot(axis[0], axis[1], axis[2]);
    const x = axis[0] / length, y = axis[1] / length, z = axis[2] / length;
    const radians = degrees * Math.PI / 180;
    const c = Math.cos(radians), s = Math.sin(radians), t = 1 - c;
    const m = identity();
    m[0] = x * x * t + c; m[4] = x * y * t - z * s; m[8] = x * z * t + y * s;
    m[1] = y * x * t + z * s; m[5] = y * y * t + c; m[9] = y * z * t - x * s;
    m[2] = x * z * t - y * s; m[6] = y * z * t + x * s; m[10] = z * z * t + c;
    return m;
  }
  // A vertical field of view, the window's aspect and the two planes.
  function perspective(fieldOfView, aspect, near, far) {
    const f = 1 / Math.tan(fieldOfView * Math.PI / 360);
    const m = new Float64Array(16);
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (far + near) / (near - far);
    m[11] = -1;
    m[14] = 2 * far * near / (near - far);
    return m;
  }
  function upperLeft(m) {
    return new Float32Array([m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]]);
  }

  // ---- The fixed pipeline's light, per vertex ----

  const vertexShader = `
    attribute vec3 position;
    attribute vec3 normal;
    attribute vec2 uv;
    uniform mat4 projection;
    uniform mat4 modelView;
    uniform mat3 normalTurn;
    uniform vec4 sceneColour;      // emission and every ambient term
    uniform vec3 lightDirection[LIGHTS];
    uniform vec3 lightDiffuse[LIGHTS];   // light's times material's
    uniform vec3 lightSpecular[LIGHTS];
    uniform float shininess;
    varying vec4 litColour;
    varying vec2 texCoord;
    void main() {
      gl_Position = projection * (modelView * vec4(position, 1.0));
      vec3 n = normalTurn * normal;
      float size = length(n);
      n = size > 0.0 ? n / size : n;
      vec3 colour = sceneColour.rgb;
      for (int i = 0; i < LIGHTS; ++i) {
        float facing = dot(n, lightDirection[i]);
        if (facing > 0.0) {
          colour += facing * lightDiffuse[i];
          // The viewer at infinity: the half vector of the light and +z.
          float toward = max(dot(n, normalize(lightDirection[i] + vec3(0.0, 0.0, 1.0))), 0.0);
          colour += (shininess == 0.0 ? 1.0 : pow(toward, shininess)) * lightSpecular[i];
        }
      }
      litColour = vec4(clamp(colour, 0.0, 1.0), sceneColour.a);
      texCoord = uv;
    }`;

  const fragmentShader = `
    precision highp float;
    uniform sampler2D image;
    uniform bool textured;
    uniform vec2 imageSize;        // without the border texels
    uniform float alphaCutoff;
    varying vec4 litColour;
    varying vec2 texCoord;
    void main() {
      vec4 colour = litColour;
      if (textured) {
        // The viewer clamps coordinates to [0, 1] and filters towards a
        // transparent black border; the texture holds that border as texels
        // around the image, whose rows run top first.
        vec2 st = clamp(texCoord, 0.0, 1.0);
        st.y = 1.0 - st.y;
        colour *= texture2D(image, (st * imageSize + 1.0) / (imageSize + 2.0));
      }
      if (!(colour.a > alphaCutoff)) discard;
      gl_FragColor = vec4(colour.rgb, 1.0);
    }`;

  // Everything the context holds, made again when a lost context comes back.
  let program = null, meshes = [], textures = [];
  const uniforms = new Map();
  const at = (name) => {
    if (!uniforms.has(name)) uniforms.set(name, gl.getUniformLocation(program, name));
    return uniforms.get(name);
  };
  let positionAt = -1, normalAt = -1, uvAt = -1;

  function compile(type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source.replace(/LIGHTS/g, String(scene.lights.length)));
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  // The light and material state as the fixed pipeline combines it.
  const material = scene.material;
  const times = (a, b) => [a[0] * b[0], a[1] * b[1], a[2] * b[2]];
  const sceneColour = times(scene.lightModelAmbient, material.ambient).map((v, i) => v + material.emission[i]);
  const directions = [], diffuse = [], specular = [];
  for (const light of scene.lights) {
    // Every light of the scene is a direction (w = 0) in eye space.
    const size = Math.hypot(light.position[0], light.position[1], light.position[2]);
    directions.push(...light.position.slice(0, 3).map((v) => v / size));
    times(light.ambient, material.ambient).forEach((v, i) => { sceneColour[i] += v; });
    diffuse.push(...times(light.diffuse, material.diffuse));
    specular.push(...times(light.specular, material.specular));
  }

  function buildProgram() {
    program = gl.createProgram();
    uniforms.clear();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    gl.uniform4f(at('sceneColour'), sceneColour[0], sceneColour[1], sceneColour[2], material.diffuse[3]);
    gl.uniform3fv(at('lightDirection'), directions);
    gl.uniform3fv(at('lightDiffuse'), diffuse);
    gl.uniform3fv(at('lightSpecular'), specular);
    gl.uniform1f(at('shininess'), material.shininess);
    gl.uniform1f(at('alphaCutoff'), view.alphaCutoff);
    gl.uniform1i(at('image'), 0);
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LESS);
    positionAt = gl.getAttribLocation(program, 'position');
    normalAt = gl.getAttribLocation(program, 'normal');
    uvAt = gl.getAttribLocation(program, 'uv');
    for (const index of [positionAt, normalAt, uvAt]) gl.enableVertexAttribArray(index);
  }

  // ---- The mesh and its textures ----

  function bytesOf(base64) {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(base64);
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  const wide = data.meshes.some((mesh) => mesh.indexBits === 32);
  if (wide && !gl.getExtension('OES_element_index_uint')) {
    fail('This browser\'s WebGL cannot draw meshes this large (it lacks 32-bit indices).', 'no-webgl');
    return;
  }
  const meshBytes = data.meshes.map((mesh) => ({ vertices: bytesOf(mesh.vertices), indices: bytesOf(mesh.indices) }));
  function buildMeshes() {
    // A context that comes back has its extensions to ask for again.
    if (wide) gl.getExtension('OES_element_index_uint');
    meshes = data.meshes.map((mesh, i) => {
      const vertices = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, vertices);
      gl.bufferData(gl.ARRAY_BUFFER, meshBytes[i].vertices, gl.STATIC_DRAW);
      const indices = gl.createBuffer();
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, meshBytes[i].indices, gl.STATIC_DRAW);
      return {
        vertices, indices, eye: mesh.eye, texture: mesh.texture, count: mesh.indexCount,
        type: mesh.indexBits === 32 ? gl.UNSIGNED_INT : gl.UNSIGNED_SHORT,
      };
    });
  }

  // An image decoded once and kept, so that a context that comes back can
  // take it again. With its border it must fit the browser's largest
  // texture; a larger one is scaled down to fit, and the page says so.
  async function decoded(entry) {
    // Raw pixels (red, green, blue, alpha, top row first) need no decoding.
    const source = entry.rgba ? new ImageData(entry.rgba, entry.width, entry.height)
                              : new Blob([bytesOf(entry.png)], { type: 'image/png' });
    const options = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };
    const largest = gl.getParameter(gl.MAX_TEXTURE_SIZE) - 2;
    let width = entry.width, height = entry.height;
    if (Math.max(width, height) > largest) {
      const scale = largest / Math.max(width, height);
      width = Math.max(1, Math.min(largest, Math.round(width * scale)));
      height = Math.max(1, Math.min(largest, Math.round(height * scale)));
      Object.assign(options, { resizeWidth: width, resizeHeight: height, resizeQuality: 'high' });
      notes.push(`${entry.file} (${entry.width} by ${entry.height}) is larger than this browser's textures ` +
                 `can be; it is shown scaled down to ${width} by ${height}.`);
    }
    return { bitmap: await createImageBitmap(source, options), width, height };
  }

  // Raw bytes as the viewer uploads them: no colour conversion, no
  // premultiplied alpha, linear filtering, no mipmaps; one texel of
  // transparent black around the image stands for the viewer's border.
  function textureOf(image) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    const width = image.width + 2, height = image.height + 2;
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                  new Uint8Array(width * height * 4));
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, image.bitmap);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return { texture, size: [image.width, image.height] };
  }

  // ---- The pose: whole degrees within the viewer's limits ----

  const pose = { yaw: 0, pitch: 0 };
  const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
  // Written back, so that the address shows the head as it is seen; only
  // when it says something else, as browsers ignore a page that rewrites
  // its address too often.
  function writeAddress() {
    const address = `#yaw=${pose.yaw}&pitch=${pose.pitch}${following ? '&follow=1' : ''}`;
    if (location.hash !== address) history.replaceState(null, '', address);
  }
  // Halves away from zero, so that a mirrored pose is the mirror image.
  const whole = (value) => Math.sign(value) * Math.round(Math.abs(value));
  function setPose(yaw, pitch) {
    pose.yaw = clamp(whole(yaw), -view.yawLimit, view.yawLimit);
    pose.pitch = clamp(whole(pitch), view.pitchDownLimit, view.pitchUpLimit);
    writeAddress();
    requestDraw();
  }
  function readFragment() {
    const fields = new URLSearchParams(location.hash.slice(1));
    // Decimal numbers only: Number() would take 0x10 as 16.
    const number = (name) => {
      const text = (fields.get(name) || '').trim();
      const value = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text) ? Number(text) : 0;
      return Number.isFinite(value) ? value : 0;
    };
    following = fields.get('follow') === '1';
    setPose(number('yaw'), number('pitch'));
  }

  // ---- Following the pointer ----

  // The head turns toward the pointer within the limits, a few degrees a
  // frame, the eyes with it at their ratios; away from the window it turns
  // back to rest.
  let following = false;
  const target = { yaw: 0, pitch: 0 };
  let stepping = false;
  function stepTowardTarget() {
    if (stepping || !following) return;
    stepping = true;
    requestAnimationFrame(() => {
      stepping = false;
      if (!following || drag) return;
      const toward = (from, to) => from + Math.sign(to - from) * Math.max(1, Math.round(Math.abs(to - from) / 5));
      if (pose.yaw === target.yaw && pose.pitch === target.pitch) return;
      setPose(pose.yaw === target.yaw ? pose.yaw : toward(pose.yaw, target.yaw),
              pose.pitch === target.pitch ? pose.pitch : toward(pose.pitch, target.pitch));
      stepTowardTarget();
    });
  }
  function aimAt(x, y) {
    const box = canvas.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return;
    // -1 at the left or bottom edge, 1 at the right or top one.
    const across = clamp(2 * (x - box.left) / box.width - 1, -1, 1);
    const up = clamp(1 - 2 * (y - box.top) / box.height, -1, 1);
    target.yaw = whole(-across * view.yawLimit);
    target.pitch = whole(up >= 0 ? up * view.pitchUpLimit : -up * view.pitchDownLimit);
    stepTowardTarget();
  }
  function setFollowing(on) {
    following = on;
    target.yaw = 0;
    target.pitch = 0;
    writeAddress();
  }

  // ---- Drawing, on animation frames only ----

  let drawPending = false;
  let ready = false;
  // Until the textures are decoded, a frame is the viewer's clear colour alone.
  function requestDraw() {
    if (drawPending || gl.isContextLost() || (signal && signal.aborted)) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      if (gl.isContextLost()) return;
      if (ready) draw();
      else clearView();
    });
  }

  // The canvas sized to its device pixels and cleared to the viewer's
  // colour; its size.
  function clearView() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    // The browser may give a smaller drawing buffer than asked for, not
    // always of the same shape: all of it is drawn, and shown stretched to
    // the canvas.
    gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
    const clear = scene.clearColour;
    gl.clearColor(clear[0], clear[1], clear[2], clear[3]);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    return { width, height };
  }

  function draw() {
    // The viewer's projection rule: the whole window, the vertical field of
    // view fixed, the horizontal one following the window's shape.
    const { width, height } = clearView();
    gl.uniformMatrix4fv(at('projection'), false,
                        new Float32Array(perspective(view.fieldOfView, width / height,
                                                     view.nearPlane, view.farPlane)));
    const head = [translation(0, 0, -view.cameraDistance), rotation(view.headTilt, view.pitchAxis),
                  rotation(-pose.yaw, view.yawAxis), rotation(-pose.pitch, view.pitchAxis)].reduce(multiply);
    for (const mesh of meshes) {
      let modelView = head;
      if (mesh.eye >= 0) {
        // The eye's corners are kept about its pivot: turned there, then moved back out.
        const eye = view.eyes[mesh.eye];
        modelView = [head, translation(eye.pivot[0], eye.pivot[1], eye.pivot[2]),
                     rotation(pose.yaw * view.eyeYawRatio, view.yawAxis),
                     rotation(pose.pitch * view.eyePitchRatio, view.pitchAxis),
                     rotation(eye.tilt, view.eyeTiltAxis)].reduce(multiply);
      }
      gl.uniformMatrix4fv(at('modelView'), false, new Float32Array(modelView));
      gl.uniformMatrix3fv(at('normalTurn'), false, upperLeft(modelView));
      const image = mesh.texture >= 0 ? textures[mesh.texture] : null;
      gl.uniform1i(at('textured'), image ? 1 : 0);
      if (image) {
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, image.texture);
        gl.uniform2f(at('imageSize'), image.size[0], image.size[1]);
      }
      gl.bindBuffer(gl.ARRAY_BUFFER, mesh.vertices);
      gl.vertexAttribPointer(positionAt, 3, gl.FLOAT, false, 32, 0);
      gl.vertexAttribPointer(normalAt, 3, gl.FLOAT, false, 32, 12);
      gl.vertexAttribPointer(uvAt, 2, gl.FLOAT, false, 32, 24);
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, mesh.indices);
      gl.drawElements(gl.TRIANGLES, mesh.count, mesh.type, 0);
    }
    // What is on screen, for whoever reads the page (its tests among them).
    root.dataset.drawn = `${pose.yaw},${pose.pitch},${width}x${height}`;
    if (!root.dataset.firstFrameMs) root.dataset.firstFrameMs = performance.now().toFixed(1);
    root.dataset.state = 'drawn';
  }

  // ---- Keys, drags, the address and the window ----

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    let { yaw, pitch } = pose;
    switch (event.key) {
      case 'ArrowLeft': if (yaw < view.yawLimit) yaw += view.keyStep; break;
      case 'ArrowRight': if (yaw > -view.yawLimit) yaw -= view.keyStep; break;
      case 'ArrowUp': if (pitch < view.pitchUpLimit) pitch += view.keyStep; break;
      case 'ArrowDown': if (pitch > view.pitchDownLimit) pitch -= view.keyStep; break;
      case 'r': case 'R': case 'Home': yaw = 0; pitch = 0; following = false; break;
      case 'f': case 'F': setFollowing(!following); return void event.preventDefault();
      default: return;
    }
    event.preventDefault();
    setPose(yaw, pitch);
  }, listening);

  // A ring shows the keyboard's place when it came to the view by Tab, whose
  // key-up lands on what it focused. The page's own focus at its start, a
  // pointer's, or keys pressed in the view show none, so the picture stays
  // the viewer's (:focus-visible would ring the view at the first arrow key
  // in some browsers).
  document.addEventListener('keyup', (event) => {
    if (event.key === 'Tab') canvas.classList.toggle('keyboard', document.activeElement === canvas);
  }, listening);
  canvas.addEventListener('pointerdown', () => canvas.classList.remove('keyboard'));
  canvas.addEventListener('blur', () => canvas.classList.remove('keyboard'));

  // Dragging right turns the face to the right, dragging up lifts it.
  let drag = null;
  // Only the primary pointer's main button turns the head: a second finger
  // of a pinch, or another button, leaves the drag as it is.
  canvas.addEventListener('pointerdown', (event) => {
    if (!event.isPrimary || event.button !== 0) return;
    drag = { id: event.pointerId, x: event.clientX, y: event.clientY, yaw: pose.yaw, pitch: pose.pitch };
    canvas.setPointerCapture(event.pointerId);
    canvas.focus();
  });
  canvas.addEventListener('pointermove', (event) => {
    if (following && !drag && event.isPrimary) aimAt(event.clientX, event.clientY);
    if (!drag || event.pointerId !== drag.id) return;
    setPose(drag.yaw - (event.clientX - drag.x) * dragDegreesPerPixel,
            drag.pitch - (event.clientY - drag.y) * dragDegreesPerPixel);
  });
  const endDrag = (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    drag = null;
    writeAddress();
    // The last touch stays where the head looks.
    if (following) aimAt(event.clientX, event.clientY);
  };
  canvas.addEventListener('pointerleave', (event) => {
    if (!following || !event.isPrimary || drag) return;
    target.yaw = 0;
    target.pitch = 0;
    stepTowardTarget();
  });
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);

  window.addEventListener('hashchange', readFragment, listening);
  window.addEventListener('resize', requestDraw, listening);
  if (window.ResizeObserver) {
    const watcher = new ResizeObserver(requestDraw);
    watcher.observe(canvas);
    if (signal) signal.addEventListener('abort', () => watcher.disconnect());
  }
  // A window moved to a screen of another pixel ratio changes no size: the
  // media query of the present ratio says so, asked anew after each change.
  function watchPixelRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      requestDraw();
      watchPixelRatio();
    }, { once: true, signal });
  }
  watchPixelRatio();

  // A WebGL canvas keeps no frame once it is shown, so it would print
  // blank: for the print the frame is drawn again and copied into a 2-D
  // canvas, which keeps it, shown in the view's place until the print ends.
  let printed = null;
  window.addEventListener('beforeprint', () => {
    if (printed || !ready || gl.isContextLost()) return;
    draw();
    printed = document.createElement('canvas');
    printed.id = 'printed';
    printed.width = canvas.width;
    printed.height = canvas.height;
    printed.getContext('2d').drawImage(canvas, 0, 0);
    canvas.after(printed);
  }, listening);
  window.addEventListener('afterprint', () => {
    if (printed) printed.remove();
    printed = null;
  }, listening);

  let images = [];
  let decoding = true;
  const loadingLine = 'Loading the head...';
  function build() {
    buildProgram();
    buildMeshes();
    textures = images.map(textureOf);
  }

  // A browser may take the context away (too many pages, a GPU reset); the
  // page says so and builds everything again when it comes back.
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();
    ready = false;
    say('The browser has taken this page\'s WebGL away for now; the head is drawn again when it gives it back.');
    root.dataset.state = 'context-lost';
  });
  canvas.addEventListener('webglcontextrestored', () => {
    build();
    say(decoding ? loadingLine : undefined);
    ready = !decoding;
    requestDraw();
  });

  buildProgram();
  buildMeshes();
  // Something in sight at once, however long the textures take.
  say(loadingLine);
  root.dataset.state = 'loading';
  requestDraw();
  Promise.all(data.textures.map(decoded)).then((loaded) => {
    if (signal && signal.aborted) return;
    images = loaded;
    decoding = false;
    if (gl.isContextLost()) return;  // drawn when the context comes back
    textures = images.map(textureOf);
    say();
    ready = true;
    readFragment();
    canvas.focus();
  }, (error) => {
    if (!(signal && signal.aborted)) fail(`The head's textures cannot be decoded here (${error}).`, 'error');
  });
}

// arg-export's page carries its head's data in the page itself.
const headData = document.getElementById('head-data');
if (headData) drawHead(JSON.parse(headData.textContent));
