// Envelope points as the main timeline names them in tooltips, and envelope targets: an envelope's
// owner kept by description (kind and index or id, never a pointer) so that it survives undo and
// redo, resolved to its envelope set each time it is needed.
//
// Threading: user-interface thread.
#pragma once

#include <stdint.h>

#include "model/envelope_edit.h"

struct tTRACKVIEW;
struct tPROJECT;

// "<name> at <time> is <value>", or the bare name without a time context (null view); the time in
// the view's format. The text's length.
int TrackView_EnvelopePointText(wchar_t* buffer, int size, tTRACKVIEW* timeContext, const tENVPOINTINFO* info);

// Fills the target from an envelope owner (a record whose first word is its kind; null clears it).
void          EnvelopeTarget_Describe(const void* owner, tENVTARGET* target);
// The owner's envelope set in the current project, or null (an unknown kind clears valid).
tENVELOPESET* EnvelopeTarget_Resolve(tENVTARGET* target);
tENVELOPESET* EnvelopeTarget_ResolveIn(tPROJECT* project, tENVTARGET* target);

// The view's envelope targets (0 primary, 1 secondary), resolved in its project; setting one keeps
// the description of the set's owner (null: none).
tENVELOPESET* TrackView_GetEnvelopeTarget(tTRACKVIEW* view, int which);
void          TrackView_SetEnvelopeTarget(tTRACKVIEW* view, int which, tENVELOPESET* set);
// Unbinds the view's envelope-editing context and, unless unbind is set, binds it again to the
// view's window and project with the point texts and the two targets (nothing without a project).
NKRESULT      TrackView_BindEnvelopeContext(tTRACKVIEW* view, int unbind);
