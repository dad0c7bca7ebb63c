// Script of secondcheck.html (kept out of the page: its Content-Security-Policy allows no inline script).
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var ticket = Zeb.query('ticket') || '';
  Zeb.api('GET', '/api/v1/web/second-check?ticket=' + encodeURIComponent(ticket)).then(function (r) {
    if (r.errCode) { $('submit').disabled = true; return Login.showError($('error'), r); }
    if (r.data.maskedPhone) $('sub').textContent = '请输入手机 ' + r.data.maskedPhone + ' 账号设置的 6 位安全码';
  });
  // In the client a click on a login type starts the sign-in again: no link here.
  if (Zeb.hasBridge) $('back').classList.add('hidden');
  $('back').addEventListener('click', function () { window.history.back(); });
  $('form').addEventListener('submit', function (e) {
    e.preventDefault();
    var body = { ticket: ticket, code: $('code').value.trim() };
    Login.submit('/api/v1/web/second-check', body, $('submit'), $('error')).then(function (r) {
      if (r.errCode) return;
      $('submit').disabled = true;
      Login.verified(r.data.ssid, $('status'), 'doubleCheckCallback');
    });
  });
  Login.start();
})();
