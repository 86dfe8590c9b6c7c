// runtime/platform/platform_web.js -- the page's side of the browser's platform
// (platform_web.cpp): message boxes as modal HTML dialogs, the end of the program, and the
// wake-up that tells the page's main thread something new may be there to show. All are called
// from the program's threads and run on the page's main thread.
//
// The hooks on Module by which the program's two JavaScript libraries reach each other, the one
// list of them; both builds link both libraries, so every hook is there in both:
//   Module.page            the window layer's record of the canvas, its context and its state
//                          (set by page_start in browser_page.js, read by its functions)
//   Module.onWindowWake    something may be new to show (set by browser_page.js; called by
//                          web_wake_window below and by the window layer's own events)
//   Module.onDialogShown   a dialog has taken the keys: every held key is let go (set by
//                          browser_page.js; called by web_show_dialog below)
//   Module.onDialogClosed  a dialog has gone: the canvas takes the keys again (set by
//                          browser_page.js; called by web_show_dialog below)
//   Module.onExit          the program has ended: the last picture and the note over it (set by
//                          browser_page.js; called by emscripten's runtime at the end)
// Until the page has started (page_start) none is set, and a wake-up then has nothing to show.
// The page's loader (page/page.js) sets emscripten's own onAbort, quit and
// onRuntimeInitialized.
//
// Library functions are written as function expressions: emscripten names them by rewriting
// the leading "function" of their text; inside them the page's modern JavaScript is used.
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
    const WEB_DIALOG_OK = 1;
    const WEB_DIALOG_YES = 2;
    const WEB_DIALOG_NO = 3;
    const dialog = document.createElement('dialog');
    dialog.className = 'message-box';
    dialog.setAttribute('aria-labelledby', `message-box-caption-${answer}`);
    const heading = document.createElement('h2');
    heading.id = `message-box-caption-${answer}`;
    heading.textContent = UTF8ToString(caption);
    const body = document.createElement('p');
    body.textContent = UTF8ToString(text);
    const buttons = document.createElement('div');
    buttons.className = 'buttons';
    let answered = false;
    const give = value => {
      if (answered) return;
      answered = true;
      dialog.close();
      dialog.remove();
      _web_answer_dialog(answer, value);
      if (Module['onDialogClosed']) Module['onDialogClosed']();
    };
    const button = (label, value) => {
      const element = document.createElement('button');
      element.type = 'button';
      element.textContent = label;
      element.addEventListener('click', () => give(value));
      buttons.appendChild(element);
      return element;
    };
    const first = yesNo ? button('Yes', WEB_DIALOG_YES) : button('OK', WEB_DIALOG_OK);
    if (yesNo) button('No', WEB_DIALOG_NO);
    first.autofocus = true;
    dialog.append(heading, body, buttons);
    // Escape in a question: refused before the browser turns it into a request to close.
    dialog.addEventListener('keydown', event => {
      if (yesNo && event.key === 'Escape') event.preventDefault();
    });
    dialog.addEventListener('cancel', event => {
      event.preventDefault();
      if (!yesNo) give(WEB_DIALOG_OK);
    });
    // A browser may still close a dialog although cancel was refused: a question is asked
    // again until it has its answer.
    dialog.addEventListener('close', () => {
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
