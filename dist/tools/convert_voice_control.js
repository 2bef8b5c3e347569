// Tools > Scripts > "Convert Voice Control": the components tagged "Google Home" or "Amazon Alexa"
// become the devices of one new voice control component.
var convert_voice_control = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'Convert Voice Control';
  function run(env) {
    var r = S.convertVoice(env);
    if (!r.count) S.alert(translate('No Google Home or Amazon Alexa components found'));
    else S.alert(r.count + ' ' + translate('components converted to Voice control'));
    return r;
  }
  return { run: run, result: window.zelManager ? S.guarded(NAME, function () { return run(S.pageEnv()); }) : null };
})();
