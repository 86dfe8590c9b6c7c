// runtime/platform/platform_web_tasks.js -- the page's side of the task scheduler of the build
// without threads (platform_web_tasks.cpp): starting the scheduler once start-up has returned,
// and the page's turn between the tasks' runs, which a timer or the page itself (a key, a
// dialog's answer) ends. Library functions are function expressions, as platform_web.js says.
mergeInto(LibraryManager.library, {
  $pageTurn: {
    // Ends the page's turn that is under way, if one is; set while one is.
    end: null,
    // A turn of no length: a message to ourselves comes back after the page's pending events,
    // and unlike a timer set from a timer it is not held back to 4 ms.
    channel: null,
    // What the message ends when it comes back.
    channelEnd: null,
  },

  web_start_tasks__deps: ['$callUserCallback'],
  web_start_tasks: function() {
    setTimeout(() => callUserCallback(() => _web_run_tasks()), 0);
  },

  // The page's turn: for ms milliseconds (never, when negative), unless ended sooner.
  web_idle__deps: ['$pageTurn', '$Asyncify'],
  web_idle: function(ms) {
    return Asyncify.handleSleep(wakeUp => {
      let timer = null;
      let ended = false;
      const end = () => {
        if (ended) return;
        ended = true;
        pageTurn.end = null;
        if (timer !== null) clearTimeout(timer);
        wakeUp();
      };
      // Ended from inside the page's code (a key event calls into the program): the program
      // goes on once that code has returned.
      pageTurn.end = () => Promise.resolve().then(end);
      if (ms === 0) {
        if (!pageTurn.channel) {
          pageTurn.channel = new MessageChannel();
          pageTurn.channel.port1.onmessage = () => {
            const next = pageTurn.channelEnd;
            pageTurn.channelEnd = null;
            if (next) next();
          };
        }
        pageTurn.channelEnd = end;
        pageTurn.channel.port2.postMessage(0);
      } else if (ms > 0) {
        timer = setTimeout(end, ms);
      }
    });
  },

  web_kick__deps: ['$pageTurn'],
  web_kick: function() {
    if (pageTurn.end) pageTurn.end();
  },
});
