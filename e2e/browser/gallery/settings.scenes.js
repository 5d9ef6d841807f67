// The Settings page in its variants, drawn through the real renderer.
import { renderSettings } from '../../../app/page/views/settings.js';

const SETTINGS = { theme: 'system', autoRefresh: true, refreshSeconds: 5, startView: 'home', workLayout: 'columns' };
const BOARDS = [
  { boardId: 'b1', title: 'Autumn release' },
  { boardId: 'b2', title: 'Current' },
  { boardId: 'b3', title: 'Website refresh', archivedAt: '2026-09-12T09:00:00Z' },
];

const base = {
  settings: SETTINGS,
  server: { status: 'ready', autoArchiveBoards: true, error: '' },
  caps: { older: false, settings: true },
  boards: BOARDS,
  exportBoardId: 'b1',
  exporting: false,
  exportMessage: '',
  exportError: false,
  account: { name: 'Ana Kovač', email: 'ana@evrin.test', signedIn: true },
  platform: { isDesktop: true },
};
const page = (overrides) => renderSettings({ ...base, ...overrides });

export const scenes = [
  { name: 'settings-desktop', markup: page({ exportMessage: 'Saved autumn-release.csv to Downloads.' }) },
  {
    name: 'settings-browser',
    markup: page({
      platform: { isDesktop: false },
      settings: { ...SETTINGS, theme: 'dark', workLayout: 'list', startView: 'last' },
      account: { name: 'Ana Kovač', email: 'ana@evrin.test', signedIn: true, accountUrl: 'https://account.evrin.test/' },
    }),
  },
  {
    name: 'settings-older-server',
    markup: page({
      caps: { older: true, settings: false },
      server: { status: 'unavailable', autoArchiveBoards: true },
      settings: { ...SETTINGS, autoRefresh: false, refreshSeconds: 30 },
      boards: [],
      account: { signedIn: false },
    }),
  },
  {
    name: 'settings-problems',
    markup: page({
      server: { status: 'error', autoArchiveBoards: false, error: '' },
      exporting: false,
      exportMessage: 'The board could not be exported. Nothing was saved.',
      exportError: true,
      account: { signedIn: true },
    }),
  },
  {
    name: 'settings-busy',
    markup: page({ server: { status: 'loading', autoArchiveBoards: false }, exporting: true, platform: { isDesktop: false }, account: {} }),
  },
  { name: 'settings-docked', markup: page({}), mode: 'docked' },
];
