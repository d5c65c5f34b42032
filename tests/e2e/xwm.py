"""The smallest window manager the suite needs, and the close request a real one sends.

    python3 xwm.py manage         be the window manager until killed; one line per event on stdout
    python3 xwm.py frame          the same, each window put into a frame of its own, mapped
                                  only once the window is (the order fluxbox and awesome use)
    python3 xwm.py close WINDOW   ask WINDOW to close (WM_DELETE_WINDOW), as a title-bar X does
    python3 xwm.py windows        one line per top-level window: id, mapped (1/0), pid, caption
    python3 xwm.py type TEXT      types TEXT to the focus, each character on a key of its own

The manager does what an ICCCM window manager does for an undecorated window and nothing more:
it maps a window on request, passes configure requests through, and iconifies a window that
asks for it (WM_CHANGE_STATE, the request behind xdotool windowminimize) by unmapping it. At
each map it prints the caption the window had at that moment: the game blocks until its window
is mapped, so this is the caption a player sees when the window first appears.

In frame mode a window asking to be mapped is reparented into a new frame below a title
band, mapped, and its frame mapped only when the window's own MapNotify has come: between the
two the window is mapped but not viewable, and the server refuses it the focus. The frame
follows the window's size, hides when the window unmaps itself and goes when it is destroyed.
"""
import ctypes
import ctypes.util
import sys

X = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class AnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window)]


class MapRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("parent", Window), ("window", Window)]


class ConfigureRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("parent", Window), ("window", Window),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("above", Window),
                ("detail", ctypes.c_int), ("value_mask", ctypes.c_ulong)]


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("any", AnyEvent), ("map_request", MapRequestEvent),
                ("configure_request", ConfigureRequestEvent), ("client", ClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", Window), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class WindowChanges(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("sibling", Window),
                ("stack_mode", ctypes.c_int)]


MAP_REQUEST, CONFIGURE_REQUEST, CLIENT_MESSAGE = 20, 23, 33
DESTROY_NOTIFY, UNMAP_NOTIFY, MAP_NOTIFY = 17, 18, 19
CW_X, CW_Y, CW_WIDTH, CW_HEIGHT = 1, 2, 4, 8
FRAME_TOP = 20  # the title band above the window
SUBSTRUCTURE_NOTIFY, SUBSTRUCTURE_REDIRECT = 1 << 19, 1 << 20
NORMAL_STATE, ICONIC_STATE = 1, 3
PROP_MODE_REPLACE = 0

X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = Atom
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
X.XMapWindow.argtypes = [ctypes.c_void_p, Window]
X.XUnmapWindow.argtypes = [ctypes.c_void_p, Window]
X.XConfigureWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_uint, ctypes.POINTER(WindowChanges)]
X.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
X.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                              ctypes.c_void_p, ctypes.c_int]
X.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long,
                                 ctypes.c_int, Atom, ctypes.POINTER(Atom),
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
X.XFree.argtypes = [ctypes.c_void_p]
X.XCreateSimpleWindow.restype = Window
X.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
X.XReparentWindow.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int]
X.XAddToSaveSet.argtypes = [ctypes.c_void_p, Window]
X.XDestroyWindow.argtypes = [ctypes.c_void_p, Window]
X.XMoveResizeWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
X.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(WindowAttributes)]
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
X.XKeycodeToKeysym.restype = ctypes.c_ulong
X.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
X.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
IS_VIEWABLE = 2

ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
X.XSetErrorHandler.argtypes = [ErrorHandler]
X.XSetErrorHandler.restype = ctypes.c_void_p
OTHER_WM = [False]


@ErrorHandler
def ignore_errors(_display, _error):
    # Windows come and go under us (the game's boxes close); a stale id is no reason to stop.
    return 0


@ErrorHandler
def note_other_wm(_display, _error):
    OTHER_WM[0] = True
    return 0


def open_display():
    d = X.XOpenDisplay(None)
    if not d:
        sys.exit("xwm: cannot open the display")
    return d


def atom(d, name):
    return X.XInternAtom(d, name.encode(), 0)


def property_of(d, w, prop):
    """(format, items) of a window property, or None when it has none."""
    kind, fmt = Atom(), ctypes.c_int()
    count, after = ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.POINTER(ctypes.c_ubyte)()
    if X.XGetWindowProperty(d, w, prop, 0, 1024, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                            ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
        return None
    if not data:
        return None
    if fmt.value == 8:
        value = bytes(data[i] for i in range(count.value))
    else:  # format 32 comes as longs
        longs = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))
        value = [longs[i] for i in range(count.value)]
    X.XFree(data)
    return fmt.value, value


def text_property(d, w, prop):
    p = property_of(d, w, prop)
    return p[1] if p and p[0] == 8 else None


def caption(d, w):
    for name in ("_NET_WM_NAME", "WM_NAME"):
        raw = text_property(d, w, atom(d, name))
        if raw is not None:
            return raw.decode("utf-8", "replace")
    return ""


def set_wm_state(d, w, state):
    wm_state = atom(d, "WM_STATE")
    data = (ctypes.c_long * 2)(state, 0)
    X.XChangeProperty(d, w, wm_state, wm_state, 32, PROP_MODE_REPLACE, data, 2)


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class UnmapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", Window), ("window", Window)]


class Frames:
    """The frame mode's windows: frame by client, and the other way round."""

    def __init__(self, d, root):
        self.d, self.root = d, root
        self.of, self.client = {}, {}

    def frame(self, w):
        """The window's frame, made and the window put in it the first time."""
        if w in self.of:
            return self.of[w]
        attrs = WindowAttributes()
        X.XGetWindowAttributes(self.d, w, ctypes.byref(attrs))
        f = X.XCreateSimpleWindow(self.d, self.root, attrs.x, attrs.y, max(1, attrs.width),
                                  max(1, attrs.height) + FRAME_TOP, 0, 0, 0x404040)
        X.XSelectInput(self.d, f, SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY)
        X.XAddToSaveSet(self.d, w)
        X.XReparentWindow(self.d, w, f, 0, FRAME_TOP)
        self.of[w], self.client[f] = f, w
        return f

    def configure(self, r):
        """A framed window's request: its size to it, and the frame around it where it asked."""
        f = self.of[r.window]
        attrs = WindowAttributes()
        X.XGetWindowAttributes(self.d, f, ctypes.byref(attrs))
        x = r.x if r.value_mask & CW_X else attrs.x
        y = r.y if r.value_mask & CW_Y else attrs.y
        cw = WindowAttributes()
        X.XGetWindowAttributes(self.d, r.window, ctypes.byref(cw))
        w = r.width if r.value_mask & CW_WIDTH else cw.width
        h = r.height if r.value_mask & CW_HEIGHT else cw.height
        X.XMoveResizeWindow(self.d, r.window, 0, FRAME_TOP, max(1, w), max(1, h))
        X.XMoveResizeWindow(self.d, f, x, y, max(1, w), max(1, h) + FRAME_TOP)

    def gone(self, w):
        f = self.of.pop(w, None)
        if f:
            del self.client[f]
            X.XDestroyWindow(self.d, f)


def manage(framed=False):
    d = open_display()
    root = X.XDefaultRootWindow(d)
    X.XSetErrorHandler(note_other_wm)
    X.XSelectInput(d, root, SUBSTRUCTURE_REDIRECT | SUBSTRUCTURE_NOTIFY)
    X.XSync(d, 0)
    if OTHER_WM[0]:
        sys.exit("xwm: another window manager is running")
    X.XSetErrorHandler(ignore_errors)
    change_state = atom(d, "WM_CHANGE_STATE")
    frames = Frames(d, root)
    say("ready")
    e = Event()
    while True:
        X.XNextEvent(d, ctypes.byref(e))
        if e.type == MAP_REQUEST:
            w = e.map_request.window
            say("map 0x%x %s" % (w, caption(d, w)))
            set_wm_state(d, w, NORMAL_STATE)
            if framed:
                frames.frame(w)
            X.XMapWindow(d, w)
        elif e.type == MAP_NOTIFY and framed:
            # The window's own map has come: only now its frame, which makes it viewable.
            u = ctypes.cast(ctypes.byref(e), ctypes.POINTER(UnmapEvent)).contents
            if u.window in frames.of and u.event == frames.of[u.window]:
                X.XMapWindow(d, frames.of[u.window])
        elif e.type == UNMAP_NOTIFY and framed:
            u = ctypes.cast(ctypes.byref(e), ctypes.POINTER(UnmapEvent)).contents
            if u.window in frames.of and u.event == frames.of[u.window]:
                X.XUnmapWindow(d, frames.of[u.window])
        elif e.type == DESTROY_NOTIFY and framed:
            u = ctypes.cast(ctypes.byref(e), ctypes.POINTER(UnmapEvent)).contents
            if u.event != root:
                frames.gone(u.window)
        elif e.type == CONFIGURE_REQUEST:
            r = e.configure_request
            if r.window in frames.of:
                frames.configure(r)
            else:
                ch = WindowChanges(r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail)
                X.XConfigureWindow(d, r.window, r.value_mask, ctypes.byref(ch))
        elif e.type == CLIENT_MESSAGE and e.client.message_type == change_state:
            if e.client.l[0] == ICONIC_STATE:
                w = e.client.window
                say("iconify 0x%x" % w)
                set_wm_state(d, w, ICONIC_STATE)
                X.XUnmapWindow(d, w)
        X.XFlush(d)


def close(window):
    d = open_display()
    X.XSetErrorHandler(ignore_errors)
    w = int(window, 0)
    e = Event()
    e.client.type = CLIENT_MESSAGE
    e.client.window = w
    e.client.message_type = atom(d, "WM_PROTOCOLS")
    e.client.format = 32
    e.client.l[0] = atom(d, "WM_DELETE_WINDOW")
    e.client.l[1] = 0  # CurrentTime
    X.XSendEvent(d, w, 0, 0, ctypes.byref(e))
    X.XSync(d, 0)


def children_of(d, w):
    root, parent = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not X.XQueryTree(d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return []
    out = [children[i] for i in range(count.value)]
    if children:
        X.XFree(children)
    return out


def windows():
    """The clients' windows: the top-level ones, and those a reparenting manager holds in its
    frames (a frame names no process; the client somewhere inside it does)."""
    d = open_display()
    X.XSetErrorHandler(ignore_errors)
    net_wm_pid = atom(d, "_NET_WM_PID")
    lines = []

    def visit(w, depth):
        attrs = WindowAttributes()
        if not X.XGetWindowAttributes(d, w, ctypes.byref(attrs)):
            return
        pid = property_of(d, w, net_wm_pid)
        pid = pid[1][0] if pid and pid[0] == 32 and pid[1] else 0
        if pid or depth == 0:
            lines.append("0x%x %d %d %s" % (w, attrs.map_state == IS_VIEWABLE, pid,
                                            caption(d, w).replace("\n", " ")))
        if not pid and depth < 3:
            for child in children_of(d, w):
                visit(child, depth + 1)
    for w in children_of(d, X.XDefaultRootWindow(d)):
        visit(w, 0)
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


def key_for(d, ch, spare):
    """A key whose first symbol is the character: its own key, or a spare one given it for good.
    (xdotool gives a borrowed key back at once, and a busy program that looks the key up only
    after that reads it as nothing.)"""
    keysym = ord(ch) if 0x20 <= ord(ch) <= 0x7E else 0x01000000 + ord(ch)
    code = X.XKeysymToKeycode(d, keysym)
    if code and X.XKeycodeToKeysym(d, code, 0) == keysym:
        return code
    code = spare.pop(0)
    sym = ctypes.c_ulong(keysym)
    X.XChangeKeyboardMapping(d, code, 1, ctypes.byref(sym), 1)
    X.XSync(d, 0)
    return code


def spare_keys(d):
    """Keycodes with no symbol at all."""
    low, high = ctypes.c_int(), ctypes.c_int()
    X.XDisplayKeycodes(d, ctypes.byref(low), ctypes.byref(high))
    return [k for k in range(low.value, high.value + 1) if X.XKeycodeToKeysym(d, k, 0) == 0]


def type_text(text):
    tst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    d = open_display()
    spare = spare_keys(d)
    for ch in text:
        code = key_for(d, ch, spare)
        # In order with the mapping change before it: the client reads the new mapping first.
        for down in (1, 0):
            tst.XTestFakeKeyEvent(d, code, down, 0)
            X.XSync(d, 0)


def main(argv):
    if len(argv) == 2 and argv[1] in ("manage", "frame"):
        manage(framed=argv[1] == "frame")
    elif len(argv) == 2 and argv[1] == "windows":
        windows()
    elif len(argv) == 3 and argv[1] == "close":
        close(argv[2])
    elif len(argv) == 3 and argv[1] == "type":
        type_text(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
