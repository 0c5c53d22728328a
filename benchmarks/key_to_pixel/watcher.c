/* Key to pixel, measured from outside the windows' processes, as a user sees it: for each window in
   turn the X keyboard focus is given to it, a key is pressed and released through XTEST, and the time
   from the press to the first frame in which the window's text area differs from the frame before it
   is taken, with the pixels that a blinking caret changes left out. Keys alternate, "x" then
   BackSpace, so the text comes back to what it was.

     watcher TRIALS NAME FOCUS_WINDOW X Y WIDTH HEIGHT [NAME FOCUS_WINDOW X Y WIDTH HEIGHT ...]

   The rectangle is the text area, in the screen's coordinates. Trials are made in two rounds, the
   windows in one order and then in the other, each trial a key and a BackSpace. Prints a line per
   measurement: "NAME key|backspace MILLISECONDS" (or "NAME key|backspace none" when nothing changed
   within two seconds). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

typedef struct
{
    const char* name;
    Window focus;
    int x, y, width, height;
    XImage* image;                  /* the frame last read, in shared memory */
    XShmSegmentInfo shm;
    unsigned char* caret;           /* 1 where a blinking caret changes pixels */
    unsigned int* reference;        /* the frame before the key */
} Target;

static Display* display;

static double now (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

static void pause_ms (double ms)
{
    usleep ((useconds_t) (ms * 1000.0));
}

static void read_frame (Target* t)
{
    XShmGetImage (display, DefaultRootWindow (display), t->image, t->x, t->y, AllPlanes);
}

static unsigned int pixel (const Target* t, int i)
{
    const int px = i % t->width, py = i / t->width;
    return ((const unsigned int*) (t->image->data + py * t->image->bytes_per_line))[px] & 0xffffff;
}

static void keep_reference (Target* t)
{
    read_frame (t);
    for (int i = 0; i < t->width * t->height; ++i)
        t->reference[i] = pixel (t, i);
}

/* Pixels that differ from the reference, outside the caret's. */
static int changed (const Target* t)
{
    int count = 0;
    for (int i = 0; i < t->width * t->height; ++i)
        count += ! t->caret[i] && pixel (t, i) != t->reference[i];
    return count;
}

/* Watches the window for a while without a key and marks every pixel that changes: the caret's. */
static void learn_caret (Target* t, double ms)
{
    keep_reference (t);
    for (const double end = now() + ms; now() < end; pause_ms (10))
    {
        read_frame (t);
        for (int i = 0; i < t->width * t->height; ++i)
            if (pixel (t, i) != t->reference[i])
                t->caret[i] = 1;
    }
}

static void press (KeyCode code)
{
    XTestFakeKeyEvent (display, code, True, 0);
    XTestFakeKeyEvent (display, code, False, 0);
    XFlush (display);
}

static void focus (const Target* t)
{
    XSetInputFocus (display, t->focus, RevertToParent, CurrentTime);
    XSync (display, False);
    pause_ms (300);
}

/* The time from the press to the first frame that shows it, in milliseconds; negative for none. */
static double measure (Target* t, KeyCode code)
{
    keep_reference (t);
    const double pressed = now();
    press (code);

    while (now() - pressed < 2000.0)
    {
        read_frame (t);
        const double seen = now();
        if (changed (t) >= 3)
            return seen - pressed;
        usleep (100);
    }

    return -1.0;
}

static void report (const Target* t, const char* key, double ms)
{
    if (ms < 0)
        printf ("%s %s none\n", t->name, key);
    else
        printf ("%s %s %.3f\n", t->name, key, ms);
    fflush (stdout);
}

int main (int argc, char** argv)
{
    if (argc < 9 || (argc - 2) % 6 != 0)
    {
        fprintf (stderr, "usage: %s TRIALS NAME FOCUS_WINDOW X Y WIDTH HEIGHT ...\n", argv[0]);
        return 2;
    }

    display = XOpenDisplay (NULL);
    int shmMajor, shmMinor;
    Bool pixmaps;
    int eventBase, errorBase, major, minor;
    if (display == NULL || ! XShmQueryVersion (display, &shmMajor, &shmMinor, &pixmaps)
        || ! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        fprintf (stderr, "no X display with the MIT-SHM and XTEST extensions\n");
        return 1;
    }

    const int trials = atoi (argv[1]);
    const int count = (argc - 2) / 6;
    Target* targets = calloc ((size_t) count, sizeof (Target));
    const int screen = DefaultScreen (display);

    for (int i = 0; i < count; ++i)
    {
        Target* t = &targets[i];
        char** a = argv + 2 + 6 * i;
        t->name = a[0];
        t->focus = (Window) strtoul (a[1], NULL, 0);
        t->x = atoi (a[2]); t->y = atoi (a[3]); t->width = atoi (a[4]); t->height = atoi (a[5]);
        t->image = XShmCreateImage (display, DefaultVisual (display, screen), (unsigned) DefaultDepth (display, screen),
                                    ZPixmap, NULL, &t->shm, (unsigned) t->width, (unsigned) t->height);
        if (t->image == NULL || t->image->bits_per_pixel != 32)
        {
            fprintf (stderr, "the screen is not of 32-bit pixels\n");
            return 1;
        }
        t->shm.shmid = shmget (IPC_PRIVATE, (size_t) (t->image->bytes_per_line * t->height), IPC_CREAT | 0600);
        t->shm.shmaddr = t->image->data = shmat (t->shm.shmid, NULL, 0);
        t->shm.readOnly = False;
        XShmAttach (display, &t->shm);
        XSync (display, False);
        shmctl (t->shm.shmid, IPC_RMID, NULL);
        t->caret = calloc ((size_t) (t->width * t->height), 1);
        t->reference = calloc ((size_t) (t->width * t->height), sizeof (unsigned int));
    }

    const KeyCode x = XKeysymToKeycode (display, XK_x), backspace = XKeysymToKeycode (display, XK_BackSpace);

    /* Where the caret blinks, before and after a key. */
    for (int i = 0; i < count; ++i)
    {
        focus (&targets[i]);
        learn_caret (&targets[i], 1200);
        press (x);
        pause_ms (300);
        learn_caret (&targets[i], 1200);
        press (backspace);
        pause_ms (300);
    }

    for (int round = 0; round < 2; ++round)
    {
        for (int k = 0; k < count; ++k)
        {
            Target* t = &targets[round == 0 ? k : count - 1 - k];
            focus (t);

            for (int trial = 0; trial < (trials + 1) / 2; ++trial)
            {
                report (t, "key", measure (t, x));
                pause_ms (150);
                report (t, "backspace", measure (t, backspace));
                pause_ms (150);
            }
        }
    }

    XCloseDisplay (display);
    return 0;
}
