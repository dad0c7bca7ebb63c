// Script of usercenter.html (kept out of the page: its Content-Security-Policy allows no inline script).
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var loginTypes = { 0: '—', 1: 'QQ', 2: '微信', 3: '手机号或邮箱', 4: '钉钉' };
  if (Zeb.query('hide') === 'logout') $('logout').classList.add('hidden');

  function load() {
    return Zeb.api('GET', '/api/v1/user/info').then(function (r) {
      if (r.errCode) {
        $('gone').classList.remove('hidden');
        $('gone-text').textContent = r.errCode === 'userNotLogin' ? '登录状态已失效，请重新登录' : Zeb.errorText(r.errCode, r.errMsg);
        $('name').textContent = '未登录';
        return;
      }
      var u = r.data;
      $('name').textContent = u.displayName;
      $('avatar').src = u.avatarUrl;
      $('account').textContent = u.account + (u.corp ? ' · ' + u.corp : '');
      $('vip-text').textContent = u.vipLevel ? (u.vipLevel > 1 ? '超级会员' : '会员') + '，' + Zeb.date(u.vipExpiresAt).slice(0, 10) + ' 到期' : '您还不是会员，开通后可享更大空间与更多功能';
      $('pay').textContent = u.vipLevel ? '续费会员' : '开通会员';
      var facts = $('facts');
      facts.textContent = '';
      [['用户 ID', u.userid], ['昵称', u.displayName], ['登录账号', u.account], ['登录方式', loginTypes[u.loginType] || '—'], ['所属企业', u.corp || '—']].forEach(function (f) {
        facts.appendChild(Zeb.el('dt', { text: f[0] }));
        facts.appendChild(Zeb.el('dd', { text: f[1] }));
      });
    });
  }

  $('pay').addEventListener('click', function () {
    if (!Zeb.call('openPayment', { csource: 'usercenter' })) window.location.href = '/vcl_svr/static/zebpay?csource=usercenter';
  });
  function signInAgain() {
    if (!Zeb.call('lumoLogin')) window.location.href = '/v1/accountlogin';
  }

  $('logout').addEventListener('click', function () {
    Zeb.api('DELETE', '/api/v1/session').then(signInAgain);
  });
  $('relogin').addEventListener('click', signInAgain);
  window.zebOnVipUpgrade = load;
  Zeb.bridgeNotice();
  if (Zeb.hasBridge) Zeb.addListener('vipUpgradeListener', 'zebOnVipUpgrade');
  load().then(Zeb.ready);
})();
