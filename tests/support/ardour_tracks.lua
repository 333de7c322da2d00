-- What the Ardour checks of the plug-in formats share (loaded by them with dofile; run
-- with ardour7-lua, see README): a session on the dummy back end with one stereo track
-- per plug-in, each fed a 200 Hz sine at -12 dBFS by Ardour's SinGen, and the tracks'
-- peak levels.
local M = {}

-- A session with a track per entry of names; plugin(session, name) makes the plug-in
-- that goes after the sine. Returns the list of tracks { t, plugin, name }.
function M.tracks (names, plugin)
  AudioEngine:set_backend ("None (Dummy)", "", "")
  local s = create_session (os.tmpname () .. "-session", "check", 48000)
  assert (s)
  local tracks = {}
  for i, name in ipairs (names) do
    local t = s:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
    local gen = ARDOUR.LuaAPI.new_luaproc (s, "SinGen")
    t:add_processor_by_index (gen, 0, nil, true)
    ARDOUR.LuaAPI.set_processor_param (gen, 0, 200)
    ARDOUR.LuaAPI.set_processor_param (gen, 1, -12)
    local p = plugin (s, name)
    assert (not p:isnil (), "not found: " .. name)
    t:add_processor_by_index (p, 1, nil, true)
    tracks[i] = { t = t, plugin = p, name = name }
  end
  return tracks
end

-- Prints every track's peak level on both channels, measured after the plug-ins settled
-- (long enough for a loaded machine).
function M.meters (tracks, label)
  ARDOUR.LuaAPI.usleep (1500000)
  for _, e in ipairs (tracks) do e.t:peak_meter ():reset_max () end
  ARDOUR.LuaAPI.usleep (1000000)
  print (label)
  for _, e in ipairs (tracks) do
    local m = e.t:peak_meter ()
    print (string.format ("  %-24s L %7.2f  R %7.2f dBFS", e.name, m:meter_level (0, ARDOUR.MeterType.MeterPeak), m:meter_level (1, ARDOUR.MeterType.MeterPeak)))
  end
end

-- The names of a plug-in's presets, and its last preset.
function M.presets (pl)
  local names, last = {}, nil
  for p in pl:get_info ():get_presets (false):iter () do
    names[#names + 1] = p.label
    last = p
  end
  return names, last
end

-- Loads each track's last preset.
function M.load_last_presets (tracks)
  for _, e in ipairs (tracks) do
    local pl = e.plugin:to_insert ():plugin (0)
    local _, last = M.presets (pl)
    pl:load_preset (last)
  end
end

return M
