// Keeps the page for use without a network: registers the service worker (service-worker.js,
// stamped at build time with the version of the page's whole set of files), which keeps every
// file of the page and serves the set of one version only. Registration waits for the page's
// load, so the worker's copying never competes with the program's own files.
// A page opened from a disk (file://) is no secure context and has no service worker; the page
// made into one file leaves this script out anyway. A browser that refuses (private windows,
// storage switched off) simply runs the page from the network each time, as before.
// A browser too old to parse this script has no service worker either: it loses nothing.
if ('serviceWorker' in navigator && window.isSecureContext) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('service-worker.js').catch(error => {
      console.info(`The page is not kept for use without a network: ${error.message}`);
    });
  });
}
