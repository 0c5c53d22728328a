/* An ALSA sequencer that accepts everything and has no other clients, for a host that will not start
   without one (Qtractor) in a container with no /dev/snd/seq. Preloaded: every call of Qtractor 0.9.31
   that takes a sequencer handle is answered here (`nm -D --undefined-only /usr/bin/qtractor` lists
   them with ALSA's info-struct helpers, which take none and stay ALSA's own). Without it, Qtractor
   reports that its audio/MIDI engine could not be started, and opens no session. No events ever
   arrive: the poll descriptor is a pipe that nothing writes. */
#define _GNU_SOURCE
#include <alsa/asoundlib.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

static int fake;
static int pipeFds[2] = { -1, -1 };
#define HANDLE ((snd_seq_t*) &fake)

int snd_seq_open (snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void) name; (void) streams; (void) mode;
    if (pipeFds[0] < 0 && pipe (pipeFds) != 0)
        return -errno;
    *handle = HANDLE;
    return 0;
}
int snd_seq_close (snd_seq_t* s) { (void) s; return 0; }
int snd_seq_client_id (snd_seq_t* s) { (void) s; return 128; }
int snd_seq_set_client_name (snd_seq_t* s, const char* n) { (void) s; (void) n; return 0; }
int snd_seq_poll_descriptors_count (snd_seq_t* s, short e) { (void) s; (void) e; return 1; }
int snd_seq_poll_descriptors (snd_seq_t* s, struct pollfd* p, unsigned int space, short events)
{
    (void) s;
    if (space < 1)
        return 0;
    p[0].fd = pipeFds[0];
    p[0].events = events;
    p[0].revents = 0;
    return 1;
}
int snd_seq_create_simple_port (snd_seq_t* s, const char* n, unsigned int c, unsigned int t) { (void) s; (void) n; (void) c; (void) t; static int next; return next++; }
int snd_seq_delete_simple_port (snd_seq_t* s, int p) { (void) s; (void) p; return 0; }
int snd_seq_alloc_queue (snd_seq_t* s) { (void) s; return 0; }
int snd_seq_free_queue (snd_seq_t* s, int q) { (void) s; (void) q; return 0; }
int snd_seq_control_queue (snd_seq_t* s, int q, int t, int v, snd_seq_event_t* e) { (void) s; (void) q; (void) t; (void) v; (void) e; return 0; }
int snd_seq_drain_output (snd_seq_t* s) { (void) s; return 0; }
int snd_seq_drop_input (snd_seq_t* s) { (void) s; return 0; }
int snd_seq_drop_output (snd_seq_t* s) { (void) s; return 0; }
int snd_seq_event_input (snd_seq_t* s, snd_seq_event_t** e) { (void) s; *e = NULL; return -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t* s, int f) { (void) s; (void) f; return 0; }
int snd_seq_event_output (snd_seq_t* s, snd_seq_event_t* e) { (void) s; (void) e; return 0; }
int snd_seq_event_output_direct (snd_seq_t* s, snd_seq_event_t* e) { (void) s; (void) e; return 0; }
int snd_seq_get_any_client_info (snd_seq_t* s, int c, snd_seq_client_info_t* i) { (void) s; snd_seq_client_info_set_client (i, c); return 0; }
int snd_seq_get_any_port_info (snd_seq_t* s, int c, int p, snd_seq_port_info_t* i) { (void) s; snd_seq_port_info_set_client (i, c); snd_seq_port_info_set_port (i, p); return 0; }
int snd_seq_get_port_info (snd_seq_t* s, int p, snd_seq_port_info_t* i) { (void) s; snd_seq_port_info_set_port (i, p); return 0; }
int snd_seq_set_port_info (snd_seq_t* s, int p, snd_seq_port_info_t* i) { (void) s; (void) p; (void) i; return 0; }
int snd_seq_get_queue_status (snd_seq_t* s, int q, snd_seq_queue_status_t* st) { (void) s; (void) q; (void) st; return 0; }
int snd_seq_get_queue_tempo (snd_seq_t* s, int q, snd_seq_queue_tempo_t* t) { (void) s; (void) q; (void) t; return 0; }
int snd_seq_set_queue_tempo (snd_seq_t* s, int q, snd_seq_queue_tempo_t* t) { (void) s; (void) q; (void) t; return 0; }
int snd_seq_set_queue_timer (snd_seq_t* s, int q, snd_seq_queue_timer_t* t) { (void) s; (void) q; (void) t; return 0; }
int snd_seq_query_next_client (snd_seq_t* s, snd_seq_client_info_t* i) { (void) s; (void) i; return -ENOENT; }
int snd_seq_query_next_port (snd_seq_t* s, snd_seq_port_info_t* i) { (void) s; (void) i; return -ENOENT; }
int snd_seq_query_port_subscribers (snd_seq_t* s, snd_seq_query_subscribe_t* q) { (void) s; (void) q; return -ENOENT; }
int snd_seq_remove_events (snd_seq_t* s, snd_seq_remove_events_t* r) { (void) s; (void) r; return 0; }
int snd_seq_subscribe_port (snd_seq_t* s, snd_seq_port_subscribe_t* p) { (void) s; (void) p; return 0; }
int snd_seq_unsubscribe_port (snd_seq_t* s, snd_seq_port_subscribe_t* p) { (void) s; (void) p; return 0; }
