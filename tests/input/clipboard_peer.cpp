// Another X client for the clipboard tests, written against Xlib alone.
//
//   input_clipboard_peer read         prints the clipboard's UTF-8 text
//                                     (exit 3 when it holds no text)
//   input_clipboard_peer text TEXT    owns the clipboard with TEXT
//   input_clipboard_peer image        owns the clipboard with a PNG picture
// An owner prints "ready" once it owns the clipboard and serves requests
// until its standard input ends.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Read and Own share these. main sets all of them before calling either.
Display* gDisplay;
Window gWindow;
// main interns these atoms. gProperty names the property on gWindow that receives converted
// clipboard data.
Atom gClipboard, gTargets, gUtf8, gPng, gProperty;

// Asks the clipboard owner to convert its contents to UTF8_STRING into gProperty, then polls for
// the answer for about 5 seconds (500 rounds of 10 ms). Returns 0 once the text is printed, 3 when
// the owner has no text, and 4 when no answer arrives in time.
int Read() {
    XConvertSelection(gDisplay, gClipboard, gUtf8, gProperty, gWindow, CurrentTime);
    // Without the flush the request would sit in Xlib's output buffer while the loop waits for an
    // answer that never comes.
    XFlush(gDisplay);
    for (int waited = 0; waited < 5000; waited += 10) {
        while (XPending(gDisplay)) {
            XEvent e;
            XNextEvent(gDisplay, &e);
            if (e.type != SelectionNotify) continue;
            // A property of None is how the owner refuses the conversion.
            if (e.xselection.property == None) {
                std::fprintf(stderr, "clipboard peer: the owner has no UTF-8 text\n");
                return 3;
            }
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            // The length is counted in 32-bit units, so up to 4 MiB are read. True deletes the
            // property once it has all been read.
            XGetWindowProperty(gDisplay, gWindow, gProperty, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &after, &data);
            if (!data || type != gUtf8) {
                // type is None when no property was stored. Otherwise the name of the type the
                // owner did send goes into the test's log.
                char* name = type ? XGetAtomName(gDisplay, type) : nullptr;
                std::fprintf(stderr, "clipboard peer: the owner sent %s\n", name ? name : "nothing");
                if (name) XFree(name);
                return 3;
            }
            // With an 8-bit format, count is the number of bytes. The added newline ends the line
            // the test reads.
            std::fwrite(data, 1, count, stdout);
            std::fputc('\n', stdout);
            XFree(data);
            return 0;
        }
        // waited counts milliseconds: each empty round sleeps 10 ms.
        usleep(10000);
    }
    return 4;
}

// Claims CLIPBOARD for gWindow and returns 5 if the claim did not hold. It then prints "ready" and
// answers requests until standard input ends, returning 0. image chooses between offering the PNG
// bytes and offering text.
int Own(bool image, const std::string& text) {
    // Only the 8-byte PNG signature is served, not a complete picture.
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    XSetSelectionOwner(gDisplay, gClipboard, gWindow, CurrentTime);
    // Ownership is checked rather than assumed, since another client may claim the selection at
    // the same moment.
    if (XGetSelectionOwner(gDisplay, gClipboard) != gWindow) return 5;
    std::printf("ready\n");
    // The flush is needed because stdout is usually a pipe here, and "ready" would otherwise stay
    // buffered while the parent waits for it.
    std::fflush(stdout);
    for (;;) {
        while (XPending(gDisplay)) {
            XEvent e;
            XNextEvent(gDisplay, &e);
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = r.display;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            // A requestor that names no property gets the data in a property named after the
            // target, as the ICCCM convention allows.
            reply.property = r.property ? r.property : r.target;
            // TARGETS answers with two atoms: TARGETS itself, and either image/png or UTF8_STRING.
            if (r.target == gTargets) {
                Atom offered[2] = {gTargets, image ? gPng : gUtf8};
                XChangeProperty(gDisplay, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(offered), 2);
            } else if (image && r.target == gPng) {
                XChangeProperty(gDisplay, r.requestor, reply.property, gPng, 8, PropModeReplace, kPng, sizeof(kPng));
            } else if (!image && r.target == gUtf8) {
                XChangeProperty(gDisplay, r.requestor, reply.property, gUtf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            } else {
                // Any other target, such as text from an image owner, is refused with a property
                // of None.
                reply.property = None;
            }
            // An event mask of 0 still delivers the SelectionNotify to the client that created the
            // requestor window.
            XSendEvent(gDisplay, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(gDisplay);
        }
        // Waits up to 50 ms for standard input or the X connection, so requests are answered
        // promptly and the end of input is noticed.
        pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(gDisplay), POLLIN, 0}};
        poll(fds, 2, 50);
        if (fds[0].revents) {
            char c;
            // End of input or a read error ends serving with status 0. Any bytes read are
            // discarded.
            if (read(0, &c, 1) <= 0) return 0;
        }
    }
}

}  // namespace

// Exit status 2 means bad usage and 6 means no display. Otherwise the status comes from Read or
// Own.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gDisplay = XOpenDisplay(nullptr);
    if (!gDisplay) return 6;
    // An unmapped 1x1 window, used only as the selection owner and as the requestor.
    gWindow = XCreateSimpleWindow(gDisplay, DefaultRootWindow(gDisplay), 0, 0, 1, 1, 0, 0, 0);
    gClipboard = XInternAtom(gDisplay, "CLIPBOARD", False);
    gTargets = XInternAtom(gDisplay, "TARGETS", False);
    gUtf8 = XInternAtom(gDisplay, "UTF8_STRING", False);
    gPng = XInternAtom(gDisplay, "image/png", False);
    gProperty = XInternAtom(gDisplay, "ORVEL_CLIPBOARD_PEER", False);
    const std::string mode = argv[1];
    int status = 2;
    // "text" needs exactly one more argument. Unknown modes and wrong counts leave status at 2.
    if (mode == "read") status = Read();
    else if (mode == "text" && argc == 3) status = Own(false, argv[2]);
    else if (mode == "image") status = Own(true, {});
    XCloseDisplay(gDisplay);
    return status;
}
