// Hosting by a portal page.
#pragma once

// The drovel host mode set at start-up by the portal option.
bool IsDrovelHostMode();
void SetDrovelHostMode(bool on);
