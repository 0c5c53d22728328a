/* Gives the X server's first output a mode of its present size at a chosen refresh rate, through
   RandR. Xvfb reports no refresh rate, and JUCE then ticks its repaints at 100 Hz; a desktop's
   display reports one (60 Hz mostly), and the key-to-pixel benchmark runs under both.

     screen_rate HERTZ */
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 2 || atoi(argv[1]) <= 0)
    {
        fprintf(stderr, "usage: screen_rate HERTZ\n");
        return 2;
    }

    const unsigned hertz = (unsigned) atoi(argv[1]);
    Display* display = XOpenDisplay(NULL);

    if (display == NULL)
    {
        fprintf(stderr, "screen_rate: no display\n");
        return 1;
    }

    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);

    if (resources == NULL || resources->noutput < 1)
    {
        fprintf(stderr, "screen_rate: the server has no RandR output\n");
        return 1;
    }

    XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[0]);

    if (output == NULL || output->crtc == None)
    {
        fprintf(stderr, "screen_rate: the first output has no CRTC\n");
        return 1;
    }

    /* Blanking as in the VESA 1280x1024 mode; only the ratio of the dot clock to the totals matters. */
    const unsigned width = (unsigned) DisplayWidth(display, DefaultScreen(display));
    const unsigned height = (unsigned) DisplayHeight(display, DefaultScreen(display));
    char name[64];
    snprintf(name, sizeof name, "%ux%u_%u", width, height, hertz);

    XRRModeInfo mode;
    memset(&mode, 0, sizeof mode);
    mode.width = width;
    mode.height = height;
    mode.hSyncStart = width + 48;
    mode.hSyncEnd = width + 160;
    mode.hTotal = width + 408;
    mode.vSyncStart = height + 1;
    mode.vSyncEnd = height + 4;
    mode.vTotal = height + 42;
    mode.dotClock = (unsigned long) mode.hTotal * mode.vTotal * hertz;
    mode.name = name;
    mode.nameLength = (unsigned) strlen(name);

    const RRMode id = XRRCreateMode(display, root, &mode);
    XRRAddOutputMode(display, resources->outputs[0], id);

    if (XRRSetCrtcConfig(display, resources, output->crtc, CurrentTime, 0, 0, id, RR_Rotate_0,
                         &resources->outputs[0], 1) != RRSetConfigSuccess)
    {
        fprintf(stderr, "screen_rate: the server refused the mode\n");
        return 1;
    }

    XSync(display, False);
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return 0;
}
