/* Input and pixels through the X server, for timing what a person sees after a key: keys and
 * clicks go in through XTest, as from a keyboard, and the screen is read back with XGetImage
 * until the watched region differs from how it looked before the key. The program under test is
 * never asked anything, so its drawing path is the one a person gets.
 *
 * Reads one command a line on standard input, answers one line on standard output:
 *   geometry                       "X Y W H" of the largest mapped top-level window
 *   click X Y                      pointer there, button 1 down and up            -> "ok"
 *   key NAME[+NAME...]             keysym names held in order, e.g. ctrl+a         -> "ok"
 *   quiet X Y W H MS TIMEOUT_MS MINW
 *                                  waits until the region has shown no change at least MINW
 *                                  pixels wide for MS                             -> "ok" | "busy"
 *   time NAME X Y W H MINW TIMEOUT_MS
 *                                  presses the key and polls the region: "MS BX BY BW BH"
 *                                  once a change at least MINW pixels wide shows (a blinking
 *                                  caret is one or two columns), else "miss"
 *   damage NAME MS                 presses the key and gathers what the X server reports as
 *                                  drawn on the screen over MS: "RECTS AREA BX BY BW BH", then
 *                                  the first eight rectangles as WxH@X,Y+MS
 *                                  (AREA adds the rectangles up; a region drawn twice counts twice)
 * Built by bench/keystroke/run.js: cc -O2 xprobe.c -lX11 -lXtst -lXdamage
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display *dpy;
static Window root;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void pause_ms(double ms) {
  struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
  nanosleep(&t, NULL);
}

static XImage *grab(int x, int y, int w, int h) {
  return XGetImage(dpy, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
}

/* The bounding box of the pixels that differ; answers the number of differing pixels. */
static long changed(XImage *a, XImage *b, int *bx, int *by, int *bw, int *bh) {
  int left = a->width, right = -1, top = a->height, bottom = -1;
  long count = 0;
  int row_bytes = a->width * (a->bits_per_pixel / 8);
  for (int y = 0; y < a->height; y++) {
    const char *ra = a->data + (long)y * a->bytes_per_line;
    const char *rb = b->data + (long)y * b->bytes_per_line;
    if (memcmp(ra, rb, (size_t)row_bytes) == 0) continue;
    for (int x = 0; x < a->width; x++) {
      if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) {
        count++;
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
      }
    }
  }
  if (count) {
    *bx = left;
    *by = top;
    *bw = right - left + 1;
    *bh = bottom - top + 1;
  }
  return count;
}

/* Presses (down) or releases the keys of "ctrl+a"-style names, releasing in reverse order. */
static int keys(const char *spec, int down) {
  char copy[128];
  KeyCode codes[8];
  int n = 0;
  snprintf(copy, sizeof copy, "%s", spec);
  for (char *part = strtok(copy, "+"); part && n < 8; part = strtok(NULL, "+")) {
    const char *name = part;
    if (!strcmp(part, "ctrl")) name = "Control_L";
    else if (!strcmp(part, "shift")) name = "Shift_L";
    else if (!strcmp(part, "alt")) name = "Alt_L";
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) return 0;
    codes[n] = XKeysymToKeycode(dpy, sym);
    if (!codes[n]) return 0;
    n++;
  }
  if (down) {
    for (int i = 0; i < n; i++) XTestFakeKeyEvent(dpy, codes[i], True, CurrentTime);
  } else {
    for (int i = n - 1; i >= 0; i--) XTestFakeKeyEvent(dpy, codes[i], False, CurrentTime);
  }
  XFlush(dpy);
  return 1;
}

static void geometry(void) {
  Window r, parent, *children = NULL;
  unsigned count = 0;
  long best = -1;
  int bx = 0, by = 0, bw = 0, bh = 0;
  XQueryTree(dpy, root, &r, &parent, &children, &count);
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes at;
    if (!XGetWindowAttributes(dpy, children[i], &at) || at.map_state != IsViewable || at.class != InputOutput) continue;
    long area = (long)at.width * at.height;
    if (area > best) {
      best = area;
      bx = at.x;
      by = at.y;
      bw = at.width;
      bh = at.height;
    }
  }
  if (children) XFree(children);
  printf("%d %d %d %d\n", bx, by, bw, bh);
}

static void quiet(int x, int y, int w, int h, double still_ms, double timeout_ms, int min_width) {
  double start = now_ms(), since = start;
  XImage *last = grab(x, y, w, h);
  while (now_ms() - start < timeout_ms) {
    pause_ms(5);
    XImage *next = grab(x, y, w, h);
    int bx, by, bw, bh;
    if (changed(last, next, &bx, &by, &bw, &bh) && bw >= min_width) since = now_ms();
    XDestroyImage(last);
    last = next;
    if (now_ms() - since >= still_ms) {
      XDestroyImage(last);
      puts("ok");
      return;
    }
  }
  XDestroyImage(last);
  puts("busy");
}

static void timed(const char *key, int x, int y, int w, int h, int min_width, double timeout_ms) {
  XImage *before = grab(x, y, w, h);
  double start = now_ms();
  if (!keys(key, 1)) {
    XDestroyImage(before);
    puts("badkey");
    return;
  }
  keys(key, 0);
  for (;;) {
    XImage *next = grab(x, y, w, h);
    double at = now_ms() - start;
    int bx = 0, by = 0, bw = 0, bh = 0;
    long count = changed(before, next, &bx, &by, &bw, &bh);
    XDestroyImage(next);
    if (count && bw >= min_width) {
      printf("%.2f %d %d %d %d\n", at, bx, by, bw, bh);
      break;
    }
    if (at > timeout_ms) {
      puts("miss");
      break;
    }
    pause_ms(1);
  }
  XDestroyImage(before);
}

static int damage_event = -1;

static void damage(const char *key, double ms) {
  Damage d = XDamageCreate(dpy, root, XDamageReportRawRectangles);
  XSync(dpy, False);
  while (XPending(dpy)) {
    XEvent ev;
    XNextEvent(dpy, &ev);
  }
  long rects = 0, area = 0;
  char seen[8][64];
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  double start = now_ms();
  if (!keys(key, 1)) {
    XDamageDestroy(dpy, d);
    puts("badkey");
    return;
  }
  keys(key, 0);
  while (now_ms() - start < ms) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != damage_event + XDamageNotify) continue;
      XDamageNotifyEvent *n = (XDamageNotifyEvent *)&ev;
      if (rects < 8) {
        int at = (int)(now_ms() - start);
        snprintf(seen[rects], sizeof seen[rects], " %dx%d@%d,%d+%dms", n->area.width, n->area.height, n->area.x, n->area.y, at);
      }
      rects++;
      area += (long)n->area.width * n->area.height;
      if (n->area.x < left) left = n->area.x;
      if (n->area.y < top) top = n->area.y;
      if (n->area.x + n->area.width > right) right = n->area.x + n->area.width;
      if (n->area.y + n->area.height > bottom) bottom = n->area.y + n->area.height;
    }
    pause_ms(1);
  }
  XDamageDestroy(dpy, d);
  XSync(dpy, False);
  if (!rects) puts("0 0 0 0 0 0");
  else {
    printf("%ld %ld %d %d %d %d", rects, area, left, top, right - left, bottom - top);
    for (long i = 0; i < rects && i < 8; i++) fputs(seen[i], stdout);
    putchar('\n');
  }
}

int main(void) {
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "xprobe: cannot open the display\n");
    return 1;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
    fprintf(stderr, "xprobe: the display has no XTest\n");
    return 1;
  }
  int damage_error;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) damage_event = -1;
  root = DefaultRootWindow(dpy);
  setvbuf(stdout, NULL, _IOLBF, 0);
  char line[512], name[128];
  while (fgets(line, sizeof line, stdin)) {
    int x, y, w, h, minw;
    double a, b;
    if (!strncmp(line, "geometry", 8)) {
      geometry();
    } else if (sscanf(line, "click %d %d", &x, &y) == 2) {
      XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
      XSync(dpy, False);
      puts("ok");
    } else if (sscanf(line, "key %127s", name) == 1) {
      int ok = keys(name, 1);
      if (ok) keys(name, 0);
      XSync(dpy, False);
      puts(ok ? "ok" : "badkey");
    } else if (sscanf(line, "quiet %d %d %d %d %lf %lf %d", &x, &y, &w, &h, &a, &b, &minw) == 7) {
      quiet(x, y, w, h, a, b, minw);
    } else if (sscanf(line, "time %127s %d %d %d %d %d %lf", name, &x, &y, &w, &h, &minw, &a) == 7) {
      timed(name, x, y, w, h, minw, a);
    } else if (sscanf(line, "damage %127s %lf", name, &a) == 2) {
      if (damage_event < 0) puts("nodamage");
      else damage(name, a);
    } else {
      puts("unknown");
    }
  }
  XCloseDisplay(dpy);
  return 0;
}
