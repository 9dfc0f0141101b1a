// Gives a picture event a marker, a region, a composite level envelope with points, a brightness
// effect and a pan/crop key, saves the project, opens it again and reads every one of them back.
// Run: tovin.exe /NOWINDOW /SCRIPT:Z:\path\markers_fx_motion.js /EXIT  (exit code 0 when all came back)
var T = Tovin, s = 10000000;               // times are in 100-ns units
var dir = 'Z:\\tmp\\tovin-demo\\';        // holds title.bmp
var saved = dir + 'markers_fx_motion.tov';

function Check(ok, what) {
  if (!ok) throw new Error(what + ' did not come back from ' + saved + '.');
}
function Near(a, b) {
  return Math.abs(a - b) < 1e-3;
}

T.SetVideoFormat(320, 240, 25, 0, 1);
var track = T.AddTrack(3, -1);
var bmp = T.AddMediaFile(dir + 'title.bmp');
var event = T.AddEvent(track, 0, 4 * s);
T.AddTake(track, event, bmp, T.GetStreamId(bmp, 0, 3), true);

// A marker at 1 s and a region from 2 s to 3 s.
var markers = T.CreateMarkerList(1), regions = T.CreateMarkerList(2);
markers.Add(s, 0);
markers.SetName(s, 'Title in');
regions.Add(2 * s, s);
regions.SetName(2 * s, 'Hold');

// The track's composite level (kind 29): down to half at 1 s, back up at 3 s along a smooth curve.
var env = T.CreateTrackEnvelopes(track);
if (env.AddEnvelope(29) != 29) throw new Error('The track took no composite level envelope.');
env.AddPoint(29, s, 0.5, 1);
env.AddPoint(29, 3 * s, 1, 4);

// The event's brightness effect, its parameter set by name at the event's start.
var fx = T.CreateEventFx(track, event);
var brightness = T.GetPlugInFolder(9).FindByName('Tovin Brightness');
if (!brightness) throw new Error('The brightness effect is not installed.');
fx.AddPlugIn(brightness);
fx.SetParam(0, 0, 'Brightness', 0.25);

// A pan/crop key at 2 s: the box moved right and down, and turned.
var pc = T.CreatePanCrop(track, event);
var key = pc.AddKey(0, 2 * s);
pc.MoveKey(0, key, 40, 20);
pc.SetKeyAngle(0, key, 0.5);
var box = pc.GetKeyCorners(0, key);

if (!T.SaveProject(saved)) throw new Error('The project was not saved to ' + saved + '.');
T.CreateNewProject();
if (!T.OpenFile(saved)) throw new Error(saved + ' did not open.');

// Everything again from the opened project, through new objects.
Check(T.GetTrackCount() == 1, 'The video track');
track = T.GetTrackId(0);
event = T.GetEventId(track, 0);

markers = T.CreateMarkerList(1);
regions = T.CreateMarkerList(2);
Check(markers.GetCount() == 1 && markers.GetPosition(0) == s && markers.GetName(s) == 'Title in', 'The marker');
Check(regions.GetCount() == 1 && regions.GetPosition(0) == 2 * s && regions.GetLength(2 * s) == s &&
      regions.GetName(2 * s) == 'Hold', 'The region');

env = T.CreateTrackEnvelopes(track);
Check(env.IndexOfKind(29) >= 0 && env.GetPointCount(29) == 3, 'The composite level envelope');
Check(env.GetPointTime(29, 1) == s && Near(env.GetPointValue(29, 1), 0.5), 'The envelope point at 1 s');
Check(env.GetPointTime(29, 2) == 3 * s && Near(env.GetPointValue(29, 2), 1) && env.GetPointCurve(29, 2) == 4,
      'The envelope point at 3 s');

fx = T.CreateEventFx(track, event);
Check(fx.GetCount() == 1 && fx.GetPlugIn(0).GetName() == 'Tovin Brightness', 'The brightness effect');
Check(Near(fx.GetParam(0, 0, 'Brightness'), 0.25), 'The brightness parameter');

pc = T.CreatePanCrop(track, event);
Check(pc.GetKeyCount(0) == 2 && pc.GetKeyTime(0, 1) == 2 * s, 'The pan/crop key');
Check(Near(pc.GetKeyAngle(0, 1), 0.5), 'The pan/crop key\'s angle');
var again = pc.GetKeyCorners(0, 1);
Check(Near(again.X0, box.X0) && Near(again.Y0, box.Y0) && Near(again.X2, box.X2) && Near(again.Y2, box.Y2),
      'The pan/crop key\'s box');
