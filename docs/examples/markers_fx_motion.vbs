' Gives a picture event a marker, a region, a composite level envelope with points, a brightness
' effect and a pan/crop key, saves the project, opens it again and reads every one of them back.
' Run: tovin.exe /NOWINDOW /SCRIPT:Z:\path\markers_fx_motion.vbs /EXIT  (exit code 0 when all came back)
Option Explicit
Const s = 10000000                         ' times are in 100-ns units
Const dir = "Z:\tmp\tovin-demo\"           ' holds title.bmp
Dim saved : saved = dir & "markers_fx_motion_vbs.tov"

Sub Check(ok, what)
  If Not ok Then Err.Raise vbObjectError + 1, , what & " did not come back from " & saved & "."
End Sub

Function Near(a, b)
  Near = Abs(a - b) < 0.001
End Function

Dim T, track, bmp, evt, markers, regions, env, fx, brightness, pc, key, box, again
Set T = Tovin
T.SetVideoFormat 320, 240, 25, 0, 1
track = T.AddTrack(3, -1)
bmp = T.AddMediaFile(dir & "title.bmp")
evt = T.AddEvent(track, 0, 4 * s)
T.AddTake track, evt, bmp, T.GetStreamId(bmp, 0, 3), True

' A marker at 1 s and a region from 2 s to 3 s.
Set markers = T.CreateMarkerList(1)
Set regions = T.CreateMarkerList(2)
markers.Add s, 0
markers.SetName s, "Title in"
regions.Add 2 * s, s
regions.SetName 2 * s, "Hold"

' The track's composite level (kind 29): down to half at 1 s, back up at 3 s along a smooth curve.
Set env = T.CreateTrackEnvelopes(track)
If env.AddEnvelope(29) <> 29 Then Err.Raise vbObjectError + 2, , "The track took no composite level envelope."
env.AddPoint 29, s, 0.5, 1
env.AddPoint 29, 3 * s, 1, 4

' The event's brightness effect, its parameter set by name at the event's start.
Set fx = T.CreateEventFx(track, evt)
Set brightness = T.GetPlugInFolder(9).FindByName("Tovin Brightness")
If brightness Is Nothing Then Err.Raise vbObjectError + 3, , "The brightness effect is not installed."
fx.AddPlugIn brightness
fx.SetParam 0, 0, "Brightness", 0.25

' A pan/crop key at 2 s: the box moved right and down, and turned.
Set pc = T.CreatePanCrop(track, evt)
key = pc.AddKey(0, 2 * s)
pc.MoveKey 0, key, 40, 20
pc.SetKeyAngle 0, key, 0.5
Set box = pc.GetKeyCorners(0, key)

If Not T.SaveProject(saved) Then Err.Raise vbObjectError + 4, , "The project was not saved to " & saved & "."
T.CreateNewProject
If Not T.OpenFile(saved) Then Err.Raise vbObjectError + 5, , saved & " did not open."

' Everything again from the opened project, through new objects.
Check T.GetTrackCount() = 1, "The video track"
track = T.GetTrackId(0)
evt = T.GetEventId(track, 0)

Set markers = T.CreateMarkerList(1)
Set regions = T.CreateMarkerList(2)
Check markers.GetCount() = 1, "The marker"
Check markers.GetPosition(0) = s And markers.GetName(s) = "Title in", "The marker's place and name"
Check regions.GetCount() = 1, "The region"
Check regions.GetPosition(0) = 2 * s And regions.GetLength(2 * s) = s, "The region's place and length"
Check regions.GetName(2 * s) = "Hold", "The region's name"

Set env = T.CreateTrackEnvelopes(track)
Check env.IndexOfKind(29) >= 0, "The composite level envelope"
Check env.GetPointCount(29) = 3, "The envelope's points"
Check env.GetPointTime(29, 1) = s And Near(env.GetPointValue(29, 1), 0.5), "The envelope point at 1 s"
Check env.GetPointTime(29, 2) = 3 * s And Near(env.GetPointValue(29, 2), 1), "The envelope point at 3 s"
Check env.GetPointCurve(29, 2) = 4, "The envelope point's curve"

Set fx = T.CreateEventFx(track, evt)
Check fx.GetCount() = 1, "The brightness effect"
Check fx.GetPlugIn(0).GetName() = "Tovin Brightness", "The brightness effect's name"
Check Near(fx.GetParam(0, 0, "Brightness"), 0.25), "The brightness parameter"

Set pc = T.CreatePanCrop(track, evt)
Check pc.GetKeyCount(0) = 2, "The pan/crop key"
Check pc.GetKeyTime(0, 1) = 2 * s And Near(pc.GetKeyAngle(0, 1), 0.5), "The pan/crop key's time and angle"
Set again = pc.GetKeyCorners(0, 1)
Check Near(again.X0, box.X0) And Near(again.Y0, box.Y0) And Near(again.X2, box.X2) And Near(again.Y2, box.Y2), _
      "The pan/crop key's box"
