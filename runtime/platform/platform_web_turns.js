// runtime/platform/platform_web_turns.js -- the page's side of the tasks of the build without
// threads (platform_web_turns.cpp): starting the scheduler once start-up has returned, and the
// page's turns between the tasks' runs, which a timer or the page itself (a key, a dialog's
// answer) ends.
mergeInto(LibraryManager.library, {
  $webTurns: {
    // Ends the page's turn that is under way, if one is; set while one is.
    endTurn: null,
    // A turn of no length: a message to ourselves comes back after the page's pending events,
    // and unlike a timer set from a timer it is not held back to 4 ms.
    channel: null,
  },

  web_start_tasks__deps: ['$webTurns', '$callUserCallback'],
  web_start_tasks: function() {
    // The page's answer to a dialog, written at word, wakes the task waiting for it.
    Module['wakeTasks'] = function(word) {
      _web_wake_word(word);
    };
    setTimeout(function() {
      callUserCallback(function() { _web_run_tasks(); });
    }, 0);
  },

  // The page's turn: for ms milliseconds (never, when negative), unless ended sooner.
  web_idle__deps: ['$webTurns', '$Asyncify'],
  web_idle: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      var timer = null;
      var ended = false;
      function end() {
        if (ended) return;
        ended = true;
        webTurns.endTurn = null;
        if (timer !== null) clearTimeout(timer);
        wakeUp();
      }
      // Ended from inside the page's code (a key event calls into the program): the program
      // goes on once that code has returned.
      webTurns.endTurn = function() { Promise.resolve().then(end); };
      if (ms === 0) {
        if (!webTurns.channel) {
          webTurns.channel = new MessageChannel();
          webTurns.channel.port1.onmessage = function() {
            var next = webTurns.channelEnd;
            webTurns.channelEnd = null;
            if (next) next();
          };
        }
        webTurns.channelEnd = end;
        webTurns.channel.port2.postMessage(0);
      } else if (ms > 0) {
        timer = setTimeout(end, ms);
      }
    });
  },

  web_kick__deps: ['$webTurns'],
  web_kick: function() {
    if (webTurns.endTurn) webTurns.endTurn();
  },
});
