// The programs' side of the page: each function hands over to the page object the page passes in
// as Module.page (index.html), copying what the program's memory holds.
mergeInto(LibraryManager.library, {
  mirval_page_show: function(rgba, width, height) {
    Module.page.show(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
  },
  mirval_page_keep: function(rgba, width, height) {
    Module.page.keep(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
  },
  mirval_page_wait: function(waitMs) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.page.waitForKey(waitMs).then(function() { wakeUp(); });
    });
  },
  mirval_page_take_key: function(text, textSize, code, codeSize) {
    var key = Module.page.takeKey();
    if (!key) return -1;
    stringToUTF8(key.text, text, textSize);
    stringToUTF8(key.code, code, codeSize);
    return key.modifiers;
  },
  mirval_page_setting: function(name, value, valueSize) {
    var found = Module.page.setting(UTF8ToString(name));
    if (found === null) return -1;
    stringToUTF8(found, value, valueSize);
    return lengthBytesUTF8(found);
  },
  mirval_page_setting_names: function(names, namesSize) {
    var all = Module.page.settingNames().join(' ');
    stringToUTF8(all, names, namesSize);
    return lengthBytesUTF8(all);
  },
  mirval_page_ended: function(exitCode, interrupted) {
    Module.page.ended(exitCode, interrupted !== 0);
  },
});
