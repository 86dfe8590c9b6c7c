// Starts the program once this browser is known to run it; otherwise says in one sentence what
// the browser lacks, so the page is never blank. The program comes in two builds beside this
// file: with threads (trajectory.js, its WebAssembly and its workers), which needs a page that is
// cross-origin isolated, and without (trajectory-single.js), which runs in any page. The build
// that runs is on the root element as data-build ("threads" or "single"). A test page names
// another program (data-program); the page made into one file carries its program inside it.
// Written in the JavaScript of 2009 (var, function expressions), unlike the rest of the page:
// a browser too old for WebAssembly must still parse this script to be told what it lacks.
(function() {
  'use strict';
  var lack = document.getElementById('lack');
  var stage = document.getElementById('stage');
  var inline = document.getElementById('program-inline');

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
  // Threads need shared memory, which a browser gives only to a cross-origin isolated page:
  // one whose server sends the two headers, and that no page of another origin holds in a
  // frame. Everywhere else the build without threads runs.
  var threads = !inline && window.crossOriginIsolated === true &&
                typeof SharedArrayBuffer === 'function' && sharedMemoryWorks();
  var build = threads ? 'threads' : 'single';
  document.documentElement.dataset.build = build;
  var program = (document.currentScript && document.currentScript.dataset.program) ||
                'trajectory.js';
  if (!threads) program = program.replace(/\.js$/, '') + '-single.js';

  var started = false;
  window.Module = {
    onAbort: function(what) {
      if (started)
        say('The program stopped because of an error inside it (' + what + ').');
      else  // the loader's own words (which file, what went wrong) are on the console
        say('The program could not be loaded from the server: a part of it is missing or ' +
            'damaged.');
    },
    // The end of the program is shown by the page (the window layer's onExit); there is no
    // process to leave, so nothing is thrown past it.
    quit: function() {},
    // The moment the program starts, for the page's benchmark (bench/drivers/web_page.py).
    onRuntimeInitialized: function() {
      started = true;
      performance.mark('program-start');
    },
  };
  var script = document.createElement('script');
  if (inline) {
    script.textContent = inline.textContent;
  } else {
    script.src = program;
    script.onerror = function() {
      say('The program could not be loaded from the server (' + program + ').');
    };
  }
  document.body.appendChild(script);
})();
