// Script of accountlogin.html (kept out of the page: its Content-Security-Policy allows no inline script).
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var captchaId = '';
  if (Zeb.query('hide') === 'back') $('back').classList.add('hidden');

  function loadCaptcha() {
    Zeb.api('GET', '/api/v1/web/captcha').then(function (r) {
      if (r.errCode) return Login.showError($('error'), r);
      captchaId = r.data.captchaId;
      $('captcha-code').textContent = r.data.code;
      $('captcha').value = '';
      $('captcha-row').classList.remove('hidden');
    });
  }

  $('captcha-code').addEventListener('click', loadCaptcha);
  $('back').addEventListener('click', Login.back);
  $('form').addEventListener('submit', function (e) {
    e.preventDefault();
    var body = { account: $('account').value.trim(), password: $('password').value };
    if (!body.account || !body.password) return ($('error').textContent = '请输入账号和密码');
    if (captchaId) { body.captchaId = captchaId; body.captcha = $('captcha').value.trim(); }
    Login.submit('/api/v1/web/account-login', body, $('submit'), $('error')).then(function (r) {
      captchaId = '';
      if (r.errCode) {
        // An account that needs a captcha is told so on its first try (NeedCaptcha): the code
        // is shown then, and a new one after every try that used one.
        if (r.errCode === 'NeedCaptcha' || r.errCode === 'InvalidCaptcha' ||
            !$('captcha-row').classList.contains('hidden')) loadCaptcha();
        return;
      }
      $('password').value = '';
      if (Zeb.call('loginCallback', { randCode: r.data.randCode })) $('error').textContent = '';
      else $('error').textContent = '登录成功。请在 ZEB 文档客户端中完成登录。';
    });
  });
  Login.start();
})();
