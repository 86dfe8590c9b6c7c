// Starts the program once this browser is known to run it; otherwise says in one sentence what
// the browser lacks, so the page is never blank. The program is trajectory.js (or the script
// the tag's data-program names) with its WebAssembly and its workers, all beside this file.
(function() {
  'use strict';
  // The program's script; a test page names another.
  var program = (document.currentScript && document.currentScript.dataset.program) ||
                'trajectory.js';
  var lack = document.getElementById('lack');
  var stage = document.getElementById('stage');

  function say(sentence) {
    lack.textContent = sentence;
    lack.hidden = false;
    stage.hidden = true;
  }

  function sharedMemoryWorks() {
    try {
      var memory = new WebAssembly.Memory({initial: 1, maximum: 1, shared: true});
      return memory.buffer instanceof SharedArrayBuffer;
    } catch (error) {
      return false;
    }
  }

  if (typeof WebAssembly !== 'object') {
    say('This browser cannot run WebAssembly, which the program is made of.');
    return;
  }
  if (window.isSecureContext === false) {
    say('This page must come over HTTPS (or from this computer) to get the cross-origin ' +
        'isolation its threads need.');
    return;
  }
  if ('crossOriginIsolated' in window && !window.crossOriginIsolated) {
    say('This page was not given the cross-origin isolation its threads need: the server must ' +
        'send it with the headers Cross-Origin-Opener-Policy: same-origin and ' +
        'Cross-Origin-Embedder-Policy: require-corp.');
    return;
  }
  if (typeof SharedArrayBuffer !== 'function' || !sharedMemoryWorks()) {
    say('This browser cannot run WebAssembly threads, which the program needs.');
    return;
  }

  window.Module = {
    onAbort: function(what) {
      say('The program stopped because of an error inside it (' + what + ').');
    },
    // The end of the program is shown by the page (the window layer's onExit); there is no
    // process to leave, so nothing is thrown past it.
    quit: function() {},
    // The moment the program starts, for the page's benchmark (bench/web_page.py).
    onRuntimeInitialized: function() {
      performance.mark('program-start');
    },
  };
  var script = document.createElement('script');
  script.src = program;
  script.onerror = function() {
    say('The program could not be loaded from the server.');
  };
  document.body.appendChild(script);
})();
