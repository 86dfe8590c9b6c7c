// runtime/browser/browser_page.js -- the page's side of the browser window layer: the
// canvas, the key, focus and full-screen events, and the note at the end. Runs on the page's
// main thread; every decision is made in C++ (browser_page.cpp, browser_keys.cpp), which
// these functions only carry out or report to. The hooks it sets on Module are listed in
// runtime/platform/platform_web.js; library functions are function expressions, as that file
// says.
mergeInto(LibraryManager.library, {
  // The picture's size in device pixels for a stage of room (device pixels) and a frame of
  // frame pixels: as large as fits, keeping the frame's shape. Each pixel of the frame is a
  // block of whole device pixels of one size where that loses little of the room; otherwise
  // the browser's nearest-pixel scaling makes blocks that differ by one device pixel at most.
  // Either way no pixel is blurred.
  $pictureSize: function(roomWidth, roomHeight, frameWidth, frameHeight) {
    const WHOLE_BLOCKS_FILL = 0.85;  // the least of the room whole blocks must fill
    let scale = Math.min(roomWidth / frameWidth, roomHeight / frameHeight);
    const whole = Math.floor(scale);
    if (whole >= 1 && whole / scale >= WHOLE_BLOCKS_FILL) scale = whole;
    return [Math.max(1, Math.floor(frameWidth * scale)),
            Math.max(1, Math.floor(frameHeight * scale))];
  },

  // Keeps the canvas as large as the stage allows, in whole device pixels, centred: after a
  // resize, a rotation, a change of zoom (all of which change the stage's size in device
  // pixels) and a new frame size. In full screen the modes of the Alt+Enter cycle scale it.
  $startFitting__deps: ['$pictureSize'],
  $startFitting: function(page) {
    const stage = page.stage;
    const canvas = page.canvas;
    page.fit = () => {
      const style = canvas.style;
      if (document.fullscreenElement) {
        canvas.classList.remove('fitted');
        for (const name of ['left', 'top', 'width', 'height']) style.removeProperty(name);
        return;
      }
      // The stage in device pixels. (Its exact device-pixel box from a ResizeObserver would do
      // as well on a real device, but an emulated device's scale is missing from it.)
      const ratio = window.devicePixelRatio || 1;
      const box = stage.getBoundingClientRect();
      const width = Math.round(box.width * ratio);
      const height = Math.round(box.height * ratio);
      if (width < 1 || height < 1) return;  // hidden
      const [pictureWidth, pictureHeight] =
          pictureSize(width, height, canvas.width, canvas.height);
      style.left = `${Math.floor((width - pictureWidth) / 2) / ratio}px`;
      style.top = `${Math.floor((height - pictureHeight) / 2) / ratio}px`;
      style.width = `${pictureWidth / ratio}px`;
      style.height = `${pictureHeight / ratio}px`;
      canvas.classList.add('fitted');
    };
    // The stage changes size with the window, a rotation, the key strip and a change of zoom.
    if (typeof ResizeObserver === 'function')
      new ResizeObserver(() => page.fit()).observe(stage);
    window.addEventListener('resize', () => page.fit());
    page.fit();
  },

  // The device keyboard's text: what it typed (an input event of the hidden field) or composed
  // (an accent in two steps, a word of a phone's keyboard: at the composition's end) becomes
  // key presses of the program. Pasted, dropped or corrected text was not typed: it types
  // nothing. The field is emptied after each, so nothing builds up in it.
  $startTyping: function(page, typing, press) {
    if (!typing) return;
    typing.addEventListener('input', event => {
      if (!event.isComposing && event.inputType === 'insertText')
        page.typeText(event.data || '');
      else if (!event.isComposing && event.inputType === 'deleteContentBackward')
        press('Backspace', 'Backspace');
      if (!event.isComposing) typing.value = '';
    });
    typing.addEventListener('compositionend', event => {
      page.typeText(event.data || '');
      typing.value = '';
    });
  },

  // The key strip for a screen without a keyboard: shown where the main pointer is coarse (a
  // touch screen), or when the page's address asks for it (?keys; ?keys=off hides it). Each
  // button is a key of the program, pressed while a finger holds it (two fingers on two
  // buttons are two keys); full screen is Alt+Enter, pressed at the end of the tap, which is
  // when a browser lets a page go full screen; Keyboard brings up the device's keyboard by
  // focusing the hidden field it types into.
  $startKeyStrip: function(page, press, typing) {
    const strip = document.getElementById('key-strip');
    if (!strip) return;
    const coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
    const asked = new URLSearchParams(location.search).get('keys');
    const show = () => {
      const shown = asked === null ? !!(coarse && coarse.matches) : asked !== 'off';
      if (strip.hidden === shown) strip.hidden = !shown;
    };
    show();
    if (coarse && coarse.addEventListener) coarse.addEventListener('change', show);

    // A tap keeps the focus where it is (the device keyboard stays up) and opens no menu.
    strip.addEventListener('pointerdown', event => event.preventDefault());
    strip.addEventListener('contextmenu', event => event.preventDefault());

    for (const button of strip.querySelectorAll('button[data-code]')) {
      const code = button.dataset.code;
      const name = button.dataset.key;
      if ('alt' in button.dataset) {
        button.addEventListener('click', () => {
          press('AltLeft', 'Alt', true, true);
          press(code, name, true, true);
          press(code, name, false, true);
          press('AltLeft', 'Alt', false, false);
        });
        continue;
      }
      const fingers = new Set();
      button.addEventListener('pointerdown', event => {
        if (fingers.size === 0) {
          button.classList.add('held');
          press(code, name, true);
        }
        fingers.add(event.pointerId);
        if (button.setPointerCapture) button.setPointerCapture(event.pointerId);
      });
      const letGo = event => {
        if (!fingers.delete(event.pointerId) || fingers.size !== 0) return;
        button.classList.remove('held');
        press(code, name, false);
      };
      for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
        button.addEventListener(type, letGo);
    }
    const keyboard = document.getElementById('device-keyboard');
    if (keyboard && typing)
      keyboard.addEventListener('click', () => typing.focus({preventScroll: true}));
  },

  // Finds the page's elements and listens to its events. Called once by start-up, from the
  // program's own thread, and run on the page's main thread.
  page_start__proxy: 'sync',
  page_start__sig: 'v',
  page_start__deps: ['$startFitting', '$startKeyStrip', '$startTyping'],
  page_start: function() {
    const canvas = document.getElementById('screen');
    const stage = document.getElementById('stage');
    const page = Module['page'] = {
      canvas,
      stage,
      context: canvas.getContext('2d', {alpha: false}),
      image: null,
      frameRequested: false,
      ended: false,
    };
    page.context.imageSmoothingEnabled = false;

    const present = () => {
      page.frameRequested = false;
      if (!page.ended) _browser_present();
    };
    // Something may be new to show: one drawing at the next frame of the display, and none
    // while nothing changes.
    Module['onWindowWake'] = () => {
      if (!page.ended && _browser_window_wake() && !page.frameRequested) {
        page.frameRequested = true;
        requestAnimationFrame(present);
      }
    };

    const onStack = text => {
      const size = lengthBytesUTF8(text) + 1;
      const pointer = stackAlloc(size);
      stringToUTF8(text, pointer, size);
      return pointer;
    };

    // The keys a device keyboard may send without a code, named by their key.
    const NAMED_KEY_CODES = {Enter: 'Enter', Backspace: 'Backspace', Tab: 'Tab', Escape: 'Escape'};
    const typing = document.getElementById('typing');

    // Keys reach the program unless a dialog has the page or the program has ended. The
    // program's keys do nothing else in the page (Tab moves no focus, Backspace goes nowhere,
    // Space scrolls nothing); what the browser keeps for itself never arrives here.
    const key = (event, down) => {
      // A dialog may have opened before this page started: look for one, count none.
      if (page.ended || document.querySelector('dialog[open]') || event.isComposing) return;
      // A device's on-screen keyboard sends its characters as input events (below), its keys
      // as key events "in process" (229) first, or without the physical key's code.
      if (event.target === typing && event.keyCode === 229) return;
      const code = event.code || NAMED_KEY_CODES[event.key] || '';
      const flags = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) |
                    (event.getModifierState('AltGraph') ? 4 : 0) |
                    (event.getModifierState('NumLock') ? 8 : 0) |
                    (event.getModifierState('CapsLock') ? 16 : 0) |
                    (event.getModifierState('ScrollLock') ? 32 : 0);
      if (event.target !== null) {
        page.locks = {NumLock: event.getModifierState('NumLock'),
                      CapsLock: event.getModifierState('CapsLock'),
                      ScrollLock: event.getModifierState('ScrollLock')};
      }
      const stack = stackSave();
      const handled = _browser_key_event(down ? 1 : 0, onStack(code), onStack(event.key), flags);
      stackRestore(stack);
      if (handled) event.preventDefault();
      Module['onWindowWake']();  // Pause let go, full screen asked for: maybe something to show
    };
    window.addEventListener('keydown', event => key(event, true), true);
    window.addEventListener('keyup', event => key(event, false), true);

    // A key of the page's own (the key strip's, the device keyboard's Backspace) goes the way
    // of a physical key's event, under the lock states the last physical key reported.
    page.locks = {};
    const press = (code, name, down, alt) => {
      key({code, key: name, ctrlKey: false, altKey: !!alt, isComposing: false, target: null,
           keyCode: 0, preventDefault: () => {},
           getModifierState: which => !!page.locks[which]}, down);
    };
    page.typeText = text => {
      if (page.ended || !text || document.querySelector('dialog[open]')) return;
      const stack = stackSave();
      _browser_type_text(onStack(text));
      stackRestore(stack);
      Module['onWindowWake']();
    };
    startTyping(page, typing, press);
    startKeyStrip(page, press, typing);
    startFitting(page);

    // A key let go while the page had no focus never reaches it: every held key is released
    // when the focus goes, and when a dialog takes the keys.
    const releaseKeys = () => {
      if (!page.ended) _browser_release_keys();
    };
    window.addEventListener('blur', releaseKeys);
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) releaseKeys();
      else Module['onWindowWake']();
    });
    Module['onDialogShown'] = releaseKeys;
    Module['onDialogClosed'] = () => {
      if (!document.querySelector('dialog[open]')) canvas.focus();
    };

    // Full screen as the program wants it (page.wantFullScreen), one change at a time: a
    // change asked for while another is under way follows once that one is done. Full screen
    // also ends in the browser's own way (Escape): the program is then windowed.
    page.wantFullScreen = false;
    page.changing = false;
    const fullScreenRefused = () => {
      page.changing = false;
      page.wantFullScreen = false;
      if (!page.ended) {
        _browser_full_screen_left();
        Module['onWindowWake']();
      }
    };
    page.reconcileFullScreen = () => {
      if (page.changing) return;
      const full = !!document.fullscreenElement;
      if (page.wantFullScreen && !full && stage.requestFullscreen) {
        page.changing = true;
        stage.requestFullscreen({navigationUI: 'hide'}).catch(fullScreenRefused);
      } else if (!page.wantFullScreen && full) {
        page.changing = true;
        document.exitFullscreen().catch(() => { page.changing = false; });
      }
    };
    document.addEventListener('fullscreenchange', () => {
      page.fit();
      const ours = page.changing;
      page.changing = false;
      if (!ours && !document.fullscreenElement && page.wantFullScreen) {
        fullScreenRefused();  // left by the browser
        return;
      }
      page.reconcileFullScreen();
    });

    // The end: the last picture stays, and the note over it offers to start again.
    Module['onExit'] = () => {
      if (page.ended) return;
      _browser_show_last_picture();
      page.ended = true;
      const note = document.getElementById('end-note');
      if (note) {
        note.hidden = false;
        const again = note.querySelector('button');
        if (again) {
          again.addEventListener('click', () => location.reload());
          again.focus();
        }
      }
    };
    _browser_start_presentation();
    canvas.focus();
    Module['onWindowWake']();
  },

  // The canvas's size in pixels follows the frame; the page scales it (page.fit).
  page_set_canvas_size__sig: 'vii',
  page_set_canvas_size: function(width, height) {
    const page = Module['page'];
    if (page.canvas.width !== width) page.canvas.width = width;
    if (page.canvas.height !== height) page.canvas.height = height;
    page.canvas.style.setProperty('--frame-width', `${width}px`);
    page.canvas.style.setProperty('--frame-height', `${height}px`);
    page.context.imageSmoothingEnabled = false;
    page.fit();
  },

  // Puts the area (x, y, width x height) of a frame of frameWidth x frameHeight pixels, in RGBA
  // byte order in the program's memory, onto the canvas; the rest keeps its picture. The image
  // data lives outside that memory: a canvas takes no view of shared memory.
  page_draw__sig: 'viiiiiii',
  page_draw: function(rgba, frameWidth, frameHeight, x, y, width, height) {
    const page = Module['page'];
    if (!page.image || page.image.width !== frameWidth || page.image.height !== frameHeight)
      page.image = page.context.createImageData(frameWidth, frameHeight);
    const data = page.image.data;
    const heap = HEAPU8;
    for (let row = y; row < y + height; row++) {
      const start = (row * frameWidth + x) * 4;
      data.set(heap.subarray(rgba + start, rgba + start + width * 4), start);
    }
    page.context.putImageData(page.image, 0, 0, x, y, width, height);
  },

  // The full-screen modes: stretched or with square pixels, sharp or smoothed. The canvas keeps
  // the frame's size; the browser scales it.
  page_set_scaling__sig: 'vii',
  page_set_scaling: function(mode, smooth) {
    // The modes as FullscreenMode (runtime/base/display_flags.h) numbers them.
    const FULLSCREEN_WINDOWED = 0;
    const FULLSCREEN_STRETCHED = 1;
    const FULLSCREEN_SQUARE = 2;
    const stage = Module['page'].stage;
    stage.classList.toggle('stretched', mode === FULLSCREEN_STRETCHED);
    stage.classList.toggle('square-pixels', mode === FULLSCREEN_SQUARE);
    stage.classList.toggle('smooth', mode !== FULLSCREEN_WINDOWED && smooth !== 0);
  },

  page_enter_full_screen__sig: 'v',
  page_enter_full_screen: function() {
    const page = Module['page'];
    page.wantFullScreen = true;
    page.reconcileFullScreen();
  },

  page_leave_full_screen__sig: 'v',
  page_leave_full_screen: function() {
    const page = Module['page'];
    page.wantFullScreen = false;
    page.reconcileFullScreen();
  },
});
