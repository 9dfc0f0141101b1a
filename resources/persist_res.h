// String ids of the project persistence and the undo history.
#pragma once

// Edit kind descriptions: IDS_EDITKIND_BASE + the first kind of the range sharing the text.
#define IDS_EDITKIND_BASE 24000
