// Builds a small project from a WAV and a picture, saves it and renders it to a WAV.
// Run: tovin.exe /NOWINDOW /SCRIPT:Z:\path\build_project.js /EXIT  (exit code 0 on success)
var T = Tovin, s = 10000000;               // times are in 100-ns units
var dir = 'Z:\\tmp\\tovin-demo\\';        // holds tone.wav and title.bmp
T.SetVideoFormat(320, 240, 25, 0, 1);
T.SetAudioFormat(44100, 16);
var video = T.AddTrack(3, -1), audio = T.AddTrack(2, -1);
var wav = T.AddMediaFile(dir + 'tone.wav'), bmp = T.AddMediaFile(dir + 'title.bmp');
var e = T.AddEvent(audio, 0, 4 * s);
T.AddTake(audio, e, wav, T.GetStreamId(wav, 0, 2), true);
T.SetFadeLength(audio, e, 7, s / 2);      // fade in
T.SetFadeLength(audio, e, 8, s);          // fade out
var v = T.AddEvent(video, 0, 4 * s);
T.AddTake(video, v, bmp, T.GetStreamId(bmp, 0, 3), true);
if (!T.SaveProject(dir + 'demo.tov')) throw new Error('The project was not saved.');
if (T.Render(dir + 'demo.wav') != 4) throw new Error('The render did not finish.');
