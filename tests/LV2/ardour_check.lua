-- Loads the LV2 plug-ins into one Ardour session (run with ardour7-lua, see README): one
-- stereo track per stereo plug-in (the effects, then the library filters), each fed a 200 Hz sine at -12 dBFS by
-- Ardour's SinGen. Lists each plug-in's controls, presets and latency, prints the track
-- levels at the first preset, bypassed (Ardour's bypass drives the plug-in's enabled
-- port) and at the last preset.
local slugs = { "bass-boost", "compactor", "crisper", "dual-compressor", "dual-expander", "expander",
  "monofier", "sharpener", "stereoizer", "tone-compressor", "tone-expander",
  "biquad", "clipper", "compander", "cross-delay", "mono-mixer", "noise-reduction", "echo", "dj-echo",
  "reverb", "chorus", "multi-filter", "steroid-filter", "tone-remover", "noise-gate", "gain", "fade",
  "noise", "rectifier", "ring-modulator" }
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (os.tmpname () .. "-session", "check", 48000)
assert (s)
local tracks = {}
for i, slug in ipairs (slugs) do
  local uri = "urn:tessary:quillmark:" .. slug
  local t = s:new_audio_track (2, 2, nil, 1, slug, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local gen = ARDOUR.LuaAPI.new_luaproc (s, "SinGen")
  t:add_processor_by_index (gen, 0, nil, true)
  ARDOUR.LuaAPI.set_processor_param (gen, 0, 200)
  ARDOUR.LuaAPI.set_processor_param (gen, 1, -12)
  local lv2 = ARDOUR.LuaAPI.new_plugin (s, uri, ARDOUR.PluginType.LV2, "")
  assert (not lv2:isnil (), "not found: " .. uri)
  t:add_processor_by_index (lv2, 1, nil, true)
  tracks[i] = { t = t, lv2 = lv2, name = slug }
end
local function meters (label)
  ARDOUR.LuaAPI.usleep (1500000) -- long enough for a loaded machine to settle
  for _, e in ipairs (tracks) do e.t:peak_meter ():reset_max () end
  ARDOUR.LuaAPI.usleep (1000000)
  print (label)
  for _, e in ipairs (tracks) do
    local m = e.t:peak_meter ()
    print (string.format ("  %-16s L %7.2f  R %7.2f dBFS", e.name, m:meter_level (0, ARDOUR.MeterType.MeterPeak), m:meter_level (1, ARDOUR.MeterType.MeterPeak)))
  end
end
for _, e in ipairs (tracks) do
  local pl = e.lv2:to_insert ():plugin (0)
  local params = {}
  local n = 0 -- the control's number among the input controls, as get_processor_param counts
  for i = 0, pl:parameter_count () - 1 do
    if pl:parameter_is_input (i) and pl:parameter_is_control (i) then
      local _, pd = pl:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
      -- The enabled port is Ardour's bypass button, not one of its parameters.
      if pd[2].label ~= "Enabled" then
        local value = ARDOUR.LuaAPI.get_processor_param (e.lv2, n)
        params[#params + 1] = string.format ("%s=%g [%g..%g]", pd[2].label, value, pd[2].lower, pd[2].upper)
        n = n + 1
      end
    end
  end
  local presets = {}
  for p in pl:get_info ():get_presets (false):iter () do presets[#presets + 1] = p.label end
  print (string.format ("%s | %s | latency %d | %s | presets: %s", pl:name (), pl:maker (),
    e.lv2:signal_latency (), table.concat (params, ", "), table.concat (presets, "; ")))
end
meters ("levels at the first preset (input 200 Hz sine, -12 dBFS):")
for _, e in ipairs (tracks) do e.lv2:to_insert ():enable (false) end
meters ("levels bypassed:")
for _, e in ipairs (tracks) do e.lv2:to_insert ():enable (true) end
for _, e in ipairs (tracks) do
  local pl = e.lv2:to_insert ():plugin (0)
  local last
  for p in pl:get_info ():get_presets (false):iter () do last = p end
  pl:load_preset (last)
end
meters ("levels at the last preset:")
close_session ()
