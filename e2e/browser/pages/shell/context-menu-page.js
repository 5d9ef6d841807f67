// The context menu installed as the desktop page installs it, over a few places of each kind.
// Clicks on actions are recorded (the page controller's part) and a group's fold button folds.
import { installContextMenu } from '/views/context-menu.js';

window.actions = [];
window.installed = null;
document.addEventListener('click', (event) => {
  const element = event.target.closest('[data-action]');
  if (!element) return;
  event.preventDefault();
  window.actions.push(`${element.getAttribute('data-action')}:${element.getAttribute('data-item') || element.getAttribute('data-board') || ''}`);
  if (element.getAttribute('data-action') === 'toggle-group') {
    element.setAttribute('aria-expanded', String(element.getAttribute('aria-expanded') !== 'true'));
  }
});
// Whether the engine would have shown its own menu: seen after every document handler.
window.lastContextMenu = null;
window.addEventListener('contextmenu', (event) => {
  window.lastContextMenu = { prevented: event.defaultPrevented };
});
window.installed = await installContextMenu(window, { say: (text) => { document.getElementById('toast').textContent = text; } });
document.documentElement.setAttribute('data-ready', 'true');
