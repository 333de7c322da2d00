-- Loads the LV2 plug-ins into one Ardour session (run with ardour7-lua, see README): one
-- stereo track per stereo plug-in (the effects, then the library filters) after a 200 Hz
-- sine at -12 dBFS. Lists each plug-in's controls, presets and latency, prints the track
-- levels at the first preset, bypassed (Ardour's bypass drives the plug-in's enabled
-- port) and at the last preset.
local here = debug.getinfo (1, "S").source:match ("^@(.*/)") or "./"
local session = dofile (here .. "../support/ardour_tracks.lua")
local slugs = { "bass-boost", "compactor", "crisper", "dual-compressor", "dual-expander", "expander",
  "monofier", "sharpener", "stereoizer", "tone-compressor", "tone-expander",
  "biquad", "clipper", "compander", "cross-delay", "mono-mixer", "noise-reduction", "echo", "dj-echo",
  "reverb", "chorus", "multi-filter", "steroid-filter", "tone-remover", "noise-gate", "gain", "fade",
  "noise", "rectifier", "ring-modulator" }
local tracks = session.tracks (slugs, function (s, slug)
  return ARDOUR.LuaAPI.new_plugin (s, "urn:tessary:quillmark:" .. slug, ARDOUR.PluginType.LV2, "")
end)
for _, e in ipairs (tracks) do
  local pl = e.plugin:to_insert ():plugin (0)
  local params = {}
  local n = 0 -- the control's number among the input controls, as get_processor_param counts
  for i = 0, pl:parameter_count () - 1 do
    if pl:parameter_is_input (i) and pl:parameter_is_control (i) then
      local _, pd = pl:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
      -- The enabled port is Ardour's bypass button, not one of its parameters.
      if pd[2].label ~= "Enabled" then
        local value = ARDOUR.LuaAPI.get_processor_param (e.plugin, n)
        params[#params + 1] = string.format ("%s=%g [%g..%g]", pd[2].label, value, pd[2].lower, pd[2].upper)
        n = n + 1
      end
    end
  end
  local presets = session.presets (pl)
  print (string.format ("%s | %s | latency %d | %s | presets: %s", pl:name (), pl:maker (),
    e.plugin:signal_latency (), table.concat (params, ", "), table.concat (presets, "; ")))
end
session.meters (tracks, "levels at the first preset (input 200 Hz sine, -12 dBFS):")
for _, e in ipairs (tracks) do e.plugin:to_insert ():enable (false) end
session.meters (tracks, "levels bypassed:")
for _, e in ipairs (tracks) do e.plugin:to_insert ():enable (true) end
session.load_last_presets (tracks)
session.meters (tracks, "levels at the last preset:")
close_session ()
