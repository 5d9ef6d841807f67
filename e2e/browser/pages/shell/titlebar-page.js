// Loads the title bar the way the desktop page boot does: a style-sheet link and a classic
// script appended to the head once the page is there. With ?mount=standalone the header's
// caption row is taken away first, so the script builds its own bar.
const query = new URLSearchParams(location.search);
if (query.get('mount') === 'standalone') document.getElementById('hdr').remove();
if (query.get('theme')) document.documentElement.setAttribute('data-theme', query.get('theme'));
const link = document.createElement('link');
link.rel = 'stylesheet';
link.href = '/shell/titlebar.css';
document.head.appendChild(link);
const script = document.createElement('script');
script.src = '/shell/titlebar.js';
document.head.appendChild(script);
