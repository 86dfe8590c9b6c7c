// runtime/browser/browser_page.js -- the page's side of the browser window layer: the
// canvas, the key, focus and full-screen events, and the note at the end. Runs on the page's
// main thread; every decision is made in C++ (browser_page.cpp, browser_keys.cpp), which
// these functions only carry out or report to.
mergeInto(LibraryManager.library, {
  // Finds the page's elements and listens to its events. Called once by start-up, from the
  // program's own thread, and run on the page's main thread.
  page_start__proxy: 'sync',
  page_start__sig: 'v',
  page_start: function() {
    var canvas = document.getElementById('screen');
    var stage = document.getElementById('stage');
    var page = Module['page'] = {
      canvas: canvas,
      stage: stage,
      context: canvas.getContext('2d', {alpha: false}),
      image: null,
      frameRequested: false,
      ended: false,
    };
    page.context.imageSmoothingEnabled = false;

    function present() {
      page.frameRequested = false;
      if (!page.ended) _browser_present();
    }
    // Something may be new to show: one drawing at the next frame of the display, and none
    // while nothing changes.
    Module['onWindowWake'] = function() {
      if (!page.ended && _browser_window_wake() && !page.frameRequested) {
        page.frameRequested = true;
        requestAnimationFrame(present);
      }
    };

    function onStack(text) {
      var size = lengthBytesUTF8(text) + 1;
      var pointer = stackAlloc(size);
      stringToUTF8(text, pointer, size);
      return pointer;
    }

    // Keys reach the program unless a dialog has the page or the program has ended. The
    // program's keys do nothing else in the page (Tab moves no focus, Backspace goes nowhere,
    // Space scrolls nothing); what the browser keeps for itself never arrives here.
    function key(event, down) {
      // A dialog may have opened before this page started: look for one, count none.
      if (page.ended || document.querySelector('dialog[open]') || event.isComposing) return;
      var flags = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) |
                  (event.getModifierState('AltGraph') ? 4 : 0) |
                  (event.getModifierState('NumLock') ? 8 : 0) |
                  (event.getModifierState('CapsLock') ? 16 : 0) |
                  (event.getModifierState('ScrollLock') ? 32 : 0);
      var stack = stackSave();
      var handled = _browser_key_event(down ? 1 : 0, onStack(event.code), onStack(event.key),
                                       flags);
      stackRestore(stack);
      if (handled) event.preventDefault();
      Module['onWindowWake']();  // Pause let go, full screen asked for: maybe something to show
    }
    window.addEventListener('keydown', function(event) { key(event, true); }, true);
    window.addEventListener('keyup', function(event) { key(event, false); }, true);

    // A key let go while the page had no focus never reaches it: every held key is released
    // when the focus goes, and when a dialog takes the keys.
    function releaseKeys() {
      if (!page.ended) _browser_release_keys();
    }
    window.addEventListener('blur', releaseKeys);
    document.addEventListener('visibilitychange', function() {
      if (document.hidden) releaseKeys();
      else Module['onWindowWake']();
    });
    Module['onDialogShown'] = releaseKeys;
    Module['onDialogClosed'] = function() {
      if (!document.querySelector('dialog[open]')) canvas.focus();
    };

    // Full screen as the program wants it (page.wantFullScreen), one change at a time: a
    // change asked for while another is under way follows once that one is done. Full screen
    // also ends in the browser's own way (Escape): the program is then windowed.
    page.wantFullScreen = false;
    page.changing = false;
    function fullScreenRefused() {
      page.changing = false;
      page.wantFullScreen = false;
      if (!page.ended) {
        _browser_full_screen_left();
        Module['onWindowWake']();
      }
    }
    page.reconcileFullScreen = function() {
      if (page.changing) return;
      var full = !!document.fullscreenElement;
      if (page.wantFullScreen && !full && stage.requestFullscreen) {
        page.changing = true;
        stage.requestFullscreen({navigationUI: 'hide'}).catch(fullScreenRefused);
      } else if (!page.wantFullScreen && full) {
        page.changing = true;
        document.exitFullscreen().catch(function() { page.changing = false; });
      }
    };
    document.addEventListener('fullscreenchange', function() {
      var ours = page.changing;
      page.changing = false;
      if (!ours && !document.fullscreenElement && page.wantFullScreen) {
        fullScreenRefused();  // left by the browser
        return;
      }
      page.reconcileFullScreen();
    });

    // The end: the last picture stays, and the note over it offers to start again.
    Module['onExit'] = function(code) {
      if (page.ended) return;
      _browser_show_last_picture();
      page.ended = true;
      var note = document.getElementById('end-note');
      if (note) {
        note.hidden = false;
        var again = note.querySelector('button');
        if (again) {
          again.addEventListener('click', function() { location.reload(); });
          again.focus();
        }
      }
    };
    _browser_start_presentation();
    canvas.focus();
    Module['onWindowWake']();
  },

  // The canvas's size in pixels follows the frame; it is drawn 1:1.
  page_set_canvas_size__sig: 'vii',
  page_set_canvas_size: function(width, height) {
    var page = Module['page'];
    if (page.canvas.width !== width) page.canvas.width = width;
    if (page.canvas.height !== height) page.canvas.height = height;
    page.canvas.style.setProperty('--frame-width', width + 'px');
    page.canvas.style.setProperty('--frame-height', height + 'px');
    page.context.imageSmoothingEnabled = false;
  },

  // Puts the area (x, y, width x height) of a frame of frameWidth x frameHeight pixels, in RGBA
  // byte order in the program's memory, onto the canvas; the rest keeps its picture. The image
  // data lives outside that memory: a canvas takes no view of shared memory.
  page_draw__sig: 'viiiiiii',
  page_draw: function(rgba, frameWidth, frameHeight, x, y, width, height) {
    var page = Module['page'];
    if (!page.image || page.image.width !== frameWidth || page.image.height !== frameHeight)
      page.image = page.context.createImageData(frameWidth, frameHeight);
    var data = page.image.data;
    var heap = HEAPU8;
    for (var row = y; row < y + height; row++) {
      var start = (row * frameWidth + x) * 4;
      data.set(heap.subarray(rgba + start, rgba + start + width * 4), start);
    }
    page.context.putImageData(page.image, 0, 0, x, y, width, height);
  },

  // The full-screen modes: stretched or with square pixels, sharp or smoothed. The canvas keeps
  // the frame's size; the browser scales it.
  page_set_scaling__sig: 'vii',
  page_set_scaling: function(mode, smooth) {
    // The modes as FullscreenMode (runtime/base/display_flags.h) numbers them.
    var FULLSCREEN_WINDOWED = 0;
    var FULLSCREEN_STRETCHED = 1;
    var FULLSCREEN_SQUARE = 2;
    var stage = Module['page'].stage;
    stage.classList.toggle('stretched', mode === FULLSCREEN_STRETCHED);
    stage.classList.toggle('square-pixels', mode === FULLSCREEN_SQUARE);
    stage.classList.toggle('smooth', mode !== FULLSCREEN_WINDOWED && smooth !== 0);
  },

  page_enter_full_screen__sig: 'v',
  page_enter_full_screen: function() {
    var page = Module['page'];
    page.wantFullScreen = true;
    page.reconcileFullScreen();
  },

  page_leave_full_screen__sig: 'v',
  page_leave_full_screen: function() {
    var page = Module['page'];
    page.wantFullScreen = false;
    page.reconcileFullScreen();
  },
});
