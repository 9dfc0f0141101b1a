// Render and save requests from the command line.
#pragma once

// Queues, behind every job the command line queued, the completion notice to the notify window and, when
// quit is set, the closing of the frame.
void App_QueueNotifyAndQuitJob(int quit);
