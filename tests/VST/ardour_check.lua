-- Loads every VST plug-in into one Ardour session (run with ardour7-lua, see README):
-- one track per plug-in after a 200 Hz sine at -12 dBFS; lists each plug-in's controls,
-- programs and latency, prints the track levels at program 0 and at the last program.
local here = debug.getinfo (1, "S").source:match ("^@(.*/)") or "./"
local session = dofile (here .. "../support/ardour_tracks.lua")
local names = { "Tessary Bass Boost", "Tessary Compactor", "Tessary Crisper", "Tessary Dual Compressor",
  "Tessary Dual Expander", "Tessary Expander", "Tessary Monofier", "Tessary Sharpener",
  "Tessary Stereoizer", "Tessary Tone Compressor", "Tessary Tone Expander" }
local tracks = session.tracks (names, function (s, name)
  return ARDOUR.LuaAPI.new_plugin (s, name, ARDOUR.PluginType.LXVST, "")
end)
for _, e in ipairs (tracks) do
  local pl = e.plugin:to_insert ():plugin (0)
  local params = {}
  for i = 0, pl:parameter_count () - 1 do
    local _, pd = pl:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
    params[#params + 1] = string.format ("%s=%.3f", pd[2].label, ARDOUR.LuaAPI.get_processor_param (e.plugin, i))
  end
  local programs = session.presets (pl)
  print (string.format ("%s | %s | id %d | latency %d | %s | programs: %s", pl:name (), pl:maker (), pl:unique_id (),
    e.plugin:signal_latency (), table.concat (params, ", "), table.concat (programs, "; ")))
end
session.meters (tracks, "levels at program 0 (input 200 Hz sine, -12 dBFS):")
session.load_last_presets (tracks)
session.meters (tracks, "levels at the last program:")
close_session ()
