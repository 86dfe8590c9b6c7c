// The JavaScript linter's rules for every script of the page, of the runtime's page libraries
// and of this folder; run by ctest's style.eslint (tests/CMakeLists.txt) from the project's
// root, which the patterns below are relative to (ESLint reads them from the folder it runs in
// when it is given its configuration with -c):
//   npm ci --prefix tools/lint
//   tools/lint/node_modules/.bin/eslint -c tools/lint/eslint.config.mjs page runtime tools/lint
// One dialect, the modern one every browser with WebAssembly has, except in page/page.js (its
// own first comment says why).
import js from '@eslint/js';
import globals from 'globals';

// What emscripten's runtime gives a --js-library file: its helpers, the heap views, Module and
// the program's exported C functions (a leading underscore), and each library's own $helpers
// under their names without the dollar.
const EMSCRIPTEN_GLOBALS = Object.fromEntries([
  'mergeInto', 'LibraryManager', 'Module', 'Asyncify', 'callUserCallback', 'HEAPU8', 'HEAP32',
  'UTF8ToString', 'lengthBytesUTF8', 'stringToUTF8', 'stackAlloc', 'stackSave', 'stackRestore',
  '_emscripten_force_exit', '_web_answer_dialog', '_web_run_tasks', '_browser_present',
  '_browser_window_wake', '_browser_key_event', '_browser_type_text', '_browser_release_keys',
  '_browser_full_screen_left', '_browser_show_last_picture', '_browser_start_presentation',
  'pictureSize', 'startFitting', 'startTyping', 'startKeyStrip', 'pageTurn',
].map(name => [name, 'readonly']));

const MODERN = {
  ecmaVersion: 2020,
  sourceType: 'script',
};

export default [
  {
    ignores: ['build*/**', '**/node_modules/**'],
  },
  {
    files: ['page/**/*.js', 'runtime/**/*.js'],
    ...js.configs.recommended,
    rules: {
      ...js.configs.recommended.rules,
      'no-var': 'error',
      'prefer-const': 'error',
      'prefer-template': 'error',
      'prefer-arrow-callback': 'error',
      'arrow-parens': ['error', 'as-needed'],
      'eqeqeq': ['error', 'always'],
    },
    languageOptions: {...MODERN, globals: {...globals.browser}},
  },
  {
    files: ['runtime/**/*.js'],
    languageOptions: {...MODERN, globals: {...globals.browser, ...EMSCRIPTEN_GLOBALS}},
  },
  {
    files: ['page/service-worker.js'],
    languageOptions: {...MODERN, globals: {...globals.serviceworker}},
  },
  {
    // This file itself, which node reads as a module.
    files: ['tools/**/*.mjs'],
    ...js.configs.recommended,
    languageOptions: {ecmaVersion: 2022, sourceType: 'module', globals: {...globals.node}},
  },
  {
    // Parsed by browsers too old for WebAssembly, which it tells what they lack.
    files: ['page/page.js'],
    languageOptions: {
      ecmaVersion: 5,
      sourceType: 'script',
      // Looked for before use: a browser without them is told what it lacks.
      globals: {...globals.browser, SharedArrayBuffer: 'readonly'},
    },
    rules: {
      // A catch must name what it catches in that dialect, used or not.
      'no-unused-vars': ['error', {caughtErrors: 'none'}],
      'no-var': 'off',
      'prefer-const': 'off',
      'prefer-template': 'off',
      'prefer-arrow-callback': 'off',
    },
  },
];
