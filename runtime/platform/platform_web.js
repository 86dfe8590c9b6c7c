// runtime/platform/platform_web.js -- the page's side of the browser's platform
// (platform_web.cpp): message boxes as modal HTML dialogs, the end of the program, and the
// wake-up that tells the page's main thread something new may be there to show. All are called
// from the program's threads and run on the page's main thread.
mergeInto(LibraryManager.library, {
  // A modal dialog with the caption, the text and OK or Yes and No. The answer is stored into
  // the word at answer, and the thread waiting on it is woken. Enter takes the focused button,
  // which is OK or Yes when the box opens, as on the desktop.
  // Escape answers OK in a notice and nothing in a question: a question has only its two
  // answers, and ending the program is not what a stray Escape should do. While a box is
  // open, the rest of the page is inert: the program's window takes no keys.
  web_show_dialog__proxy: 'async',
  web_show_dialog__sig: 'viiii',
  web_show_dialog: function(text, caption, yesNo, answer) {
    // The answers as platform::WebDialogAnswer (platform_web.h) numbers them.
    var WEB_DIALOG_OK = 1;
    var WEB_DIALOG_YES = 2;
    var WEB_DIALOG_NO = 3;
    var dialog = document.createElement('dialog');
    dialog.className = 'message-box';
    dialog.setAttribute('aria-labelledby', 'message-box-caption-' + answer);
    var heading = document.createElement('h2');
    heading.id = 'message-box-caption-' + answer;
    heading.textContent = UTF8ToString(caption);
    var body = document.createElement('p');
    body.textContent = UTF8ToString(text);
    var buttons = document.createElement('div');
    buttons.className = 'buttons';
    var answered = false;
    function give(value) {
      if (answered) return;
      answered = true;
      dialog.close();
      dialog.remove();
      Atomics.store(HEAP32, answer >> 2, value);
      Atomics.notify(HEAP32, answer >> 2);
      // Without threads the asking task waits for its turn instead (platform_web_turns.js).
      if (Module['wakeTasks']) Module['wakeTasks'](answer);
      if (Module['onDialogClosed']) Module['onDialogClosed']();
    }
    function button(label, value) {
      var element = document.createElement('button');
      element.type = 'button';
      element.textContent = label;
      element.addEventListener('click', function() { give(value); });
      buttons.appendChild(element);
      return element;
    }
    var first = yesNo ? button('Yes', WEB_DIALOG_YES) : button('OK', WEB_DIALOG_OK);
    if (yesNo) button('No', WEB_DIALOG_NO);
    first.autofocus = true;
    dialog.append(heading, body, buttons);
    // Escape in a question: refused before the browser turns it into a request to close.
    dialog.addEventListener('keydown', function(event) {
      if (yesNo && event.key === 'Escape') event.preventDefault();
    });
    dialog.addEventListener('cancel', function(event) {
      event.preventDefault();
      if (!yesNo) give(WEB_DIALOG_OK);
    });
    // A browser may still close a dialog although cancel was refused: a question is asked
    // again until it has its answer.
    dialog.addEventListener('close', function() {
      if (!answered && dialog.isConnected) dialog.showModal();
    });
    document.body.appendChild(dialog);
    dialog.showModal();
    first.focus();
    if (Module['onDialogShown']) Module['onDialogShown']();
  },

  // The end of the program: every thread of it ends, and the page is told (Module.onExit, set
  // by the window layer). Run on the page's main thread, while the calling thread waits.
  web_end_program__proxy: 'sync',
  web_end_program__sig: 'vi',
  web_end_program__deps: ['emscripten_force_exit'],
  web_end_program: function(code) {
    _emscripten_force_exit(code);
  },

  web_wake_window__proxy: 'async',
  web_wake_window__sig: 'v',
  web_wake_window: function() {
    if (Module['onWindowWake']) Module['onWindowWake']();
  },
});
