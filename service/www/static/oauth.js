// Script of oauth.html (kept out of the page: its Content-Security-Policy allows no inline script).
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var providers = {
    qq: { type: 1, name: 'QQ', colour: '#12b7f5', sample: 'qq-zhang' },
    dingtalk: { type: 4, name: '钉钉', colour: '#3296fa', sample: 'dd-zhao' }
  };
  var provider = providers[window.location.pathname.split('/').pop()] || providers.qq;
  document.title = provider.name + ' 授权登录';
  $('badge').textContent = provider.name.charAt(0);
  $('badge').style.background = provider.colour;
  $('title').textContent = '使用 ' + provider.name + ' 账号登录';
  $('sub').textContent = 'ZEB 文档将获得你的公开信息（昵称、头像）';
  $('identity').placeholder = provider.name + ' 账号，例如 ' + provider.sample;
  // In the client the type bar above the page leads to the other login types: no link here.
  if (Zeb.hasBridge) $('back').classList.add('hidden');
  $('back').addEventListener('click', Login.back);
  $('form').addEventListener('submit', function (e) {
    e.preventDefault();
    var identity = $('identity').value.trim();
    if (!identity) return ($('error').textContent = '请输入账号');
    Login.submit('/api/v1/web/identity-login', {
      type: provider.type, identity: identity, nickname: $('nickname').value.trim(),
      callback: Zeb.query('callback') || ''
    }, $('submit'), $('error')).then(function (r) {
      if (!r.errCode) Login.verified(r.data.ssid, $('status'));
    });
  });
  Login.start();
})();
