#ifndef QUON_PLATFORM_NOTIFY_NOTIFYHANDLE_H
#define QUON_PLATFORM_NOTIFY_NOTIFYHANDLE_H
/*
 * The window handle that device plug-ins receive in `Init` and send their completion messages to.
 *
 * Only the program creates handles (platform/notify/NotifyHub.h). A handle is a plain C struct
 * that carries its own behaviour: `send` and `post` point into the program's code, and `state`
 * into the program's memory. Plug-ins are MODULE libraries built with hidden visibility that link
 * quon_notify statically, so each has its own copy of this library; SendNotifyMessage and
 * PostNotifyMessage below only call through the handle and keep no state, so every copy reaches
 * the one queue and the one user-interface thread of the program. A plug-in never reads `state`
 * and never calls the functions of NotifyHub.h.
 *
 * Timing, as the plug-ins rely on it:
 * - SendNotifyMessage from the thread that created the handle (the user-interface thread) runs
 *   the handler at once, nested inside the call, and returns after it.
 * - SendNotifyMessage from any other thread queues the message and returns at once; the
 *   user-interface thread handles it later from its event loop. The caller never waits for that
 *   thread, whatever it is doing.
 * - PostNotifyMessage always queues, also on the user-interface thread.
 * Queued messages are handled in the order they were queued.
 *
 * Both return 1 when the message was handled or queued and 0 for a null or destroyed handle (its
 * memory stays valid, so a late send from an audio thread is harmless).
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NotifyTarget* NotifyHandle;

/* Message parameters, as wide as a pointer. */
typedef uintptr_t NotifyWParam;
typedef intptr_t NotifyLParam;

typedef int (*NotifyDispatchFn)(NotifyHandle target, uint32_t message, NotifyWParam wParam,
                                NotifyLParam lParam);

struct NotifyTargetState; /* the program's; opaque everywhere else */

struct NotifyTarget {
    uint32_t structSize; /* sizeof(struct NotifyTarget) in the program that made it */
    NotifyDispatchFn send;
    NotifyDispatchFn post;
    struct NotifyTargetState* state;
};

int SendNotifyMessage(NotifyHandle target, uint32_t message, NotifyWParam wParam, NotifyLParam lParam);
int PostNotifyMessage(NotifyHandle target, uint32_t message, NotifyWParam wParam, NotifyLParam lParam);

#ifdef __cplusplus
}
#endif

#endif
